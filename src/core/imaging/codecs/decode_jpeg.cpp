#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Photoshop stores CMYK inverted (the Adobe convention every viewer follows),
// so a stored value is already "amount of light": R = C x K / 255.
void cmyk_to_rgb_in_place(Picture& picture) {
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  std::uint8_t* d = picture.data.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = d + i * 4;
    const unsigned k = s[3];
    const std::uint8_t r = static_cast<std::uint8_t>((s[0] * k + 127) / 255);
    const std::uint8_t g = static_cast<std::uint8_t>((s[1] * k + 127) / 255);
    const std::uint8_t b = static_cast<std::uint8_t>((s[2] * k + 127) / 255);
    d[i * 3] = r;
    d[i * 3 + 1] = g;
    d[i * 3 + 2] = b;
  }
  picture.channels = 3;
  picture.data.resize(pixels * 3);
}

bool cut_short(std::string_view message) {
  return message.find("Premature end") != std::string_view::npos;
}

// Entropy-coded data escapes every 0xFF, so FF D9 appears only as a marker:
// a file without one never reached its end. The library, handed fake end
// bytes, often blames whatever marker is missing instead.
bool reaches_end(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i] == 0xD9 && bytes[i - 1] == 0xFF) return true;
  }
  return false;
}

// Our sentence where the library's message names a common case; else the
// message after the sentence.
std::string jpeg_text(std::span<const std::uint8_t> bytes, std::string_view message) {
  if (cut_short(message) || !reaches_end(bytes)) return kTruncatedText;
  if (message.find("Insufficient memory") != std::string_view::npos) return kOutOfMemoryText;
  return library_failure(message);
}

Reduction usable_reduction(int width, int height, Reduction wanted) {
  Reduction r = 8;
  while (r > 1 &&
         (r > wanted || width % static_cast<int>(r) != 0 || height % static_cast<int>(r) != 0)) {
    r /= 2;
  }
  return r;
}

}  // namespace

std::expected<ReducedPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                       const ReductionChoice& choose) {
  std::unique_ptr<void, TjDeleter> tj(tjInitDecompress());
  if (!tj) return std::unexpected(library_failure(tjGetErrorStr2(nullptr)));
  const auto* data = bytes.data();
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsamp, &colorspace) != 0) {
    return std::unexpected(jpeg_text(bytes, tjGetErrorStr2(tj.get())));
  }
  const bool grey = colorspace == TJCS_GRAY;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const int format = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
  const std::uint8_t channels = static_cast<std::uint8_t>(tjPixelSize[format]);
  // The header "succeeds" with no size when the data ends before the frame.
  if (width <= 0 || height <= 0) {
    return std::unexpected(std::string(reaches_end(bytes) ? kDamagedText : kTruncatedText));
  }
  if (!fits_memory(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                   channels)) {
    return std::unexpected(std::string(kMemoryLimitText));
  }
  const Reduction reduction = choose ? usable_reduction(width, height,
                                                        choose(static_cast<std::uint32_t>(width),
                                                               static_cast<std::uint32_t>(height)))
                                     : 1;
  const int out_width = width / static_cast<int>(reduction);
  const int out_height = height / static_cast<int>(reduction);
  Picture picture{static_cast<std::uint32_t>(out_width),
                  static_cast<std::uint32_t>(out_height),
                  channels,
                  SampleType::U8,
                  {}};
  picture.data.resize(picture.row_bytes() * picture.height);
  // LIMITSCANS stops progressive files built to burn CPU with endless scans.
  // The codec scales inside its inverse DCT, so a reduced picture costs a
  // fraction of the work and memory of a whole one.
  if (tjDecompress2(tj.get(), data, size, picture.data.data(), out_width, 0, out_height, format,
                    TJFLAG_LIMITSCANS) != 0) {
    const std::string message = tjGetErrorStr2(tj.get());
    // Warnings such as stray bytes before a marker still give a whole
    // picture; a file cut short does not.
    if (tjGetErrorCode(tj.get()) == TJERR_FATAL || cut_short(message)) {
      return std::unexpected(jpeg_text(bytes, message));
    }
  }
  IccProfile profile = jpeg_icc_profile(bytes);
  if (cmyk) {
    // A CMYK profile says what the inks look like; without one, the naive
    // formula is the best guess.
    if (!cmyk_to_srgb(picture, profile)) cmyk_to_rgb_in_place(picture);
    profile.clear();
  }
  return ReducedPicture{std::move(picture), reduction, std::move(profile)};
}

bool is_jpeg(std::span<const std::uint8_t> bytes) { return starts_with(bytes, "\xFF\xD8\xFF", 3); }

std::uint64_t jpeg_decoded_bound(const FileHead& head) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (!tj || tjDecompressHeader3(tj.get(), head.bytes.data(),
                                 static_cast<unsigned long>(head.bytes.size()), &width, &height,
                                 &subsamp, &colorspace) != 0) {
    return kMemoryLimit;
  }
  // CMYK is decoded as four samples before it becomes RGB.
  return pixels_bound(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4);
}

}  // namespace quillo::imaging::codec
