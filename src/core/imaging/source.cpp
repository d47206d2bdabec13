/*
 * Turns a path into pixels the rest of the program can use: an upright sRGB still, a list of GIF
 * frames, or an error sentence for the user. Each path passes the size and file-type check before
 * it is opened. Stills are then read whole into memory, decoded, colour-converted and turned,
 * while GIFs are streamed from the open file. Failures travel up as ready-made text, each step
 * adding its own prefix, and the topmost function folds them into the returned variant.
 */
#include "imaging/source.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "imaging/codecs/decode_steps.h"
#include "imaging/codecs/formats.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/geometry/orientation.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

// What the user reads when a file cannot be opened.
const std::string kMetadataFailed = "파일 정보 읽기 실패: ";
const std::string kTooLargeBefore = "파일이 너무 큽니다 (";
const std::string kTooLargeMiddle = "MB). ";
const std::string kTooLargeAfter = "MB 까지만 열 수 있습니다.";
const std::string kReadFailed = "파일 읽기 실패: ";
const std::string kFormatFailed = "이미지 형식 확인 실패: ";
const std::string kDecodeFailed = "이미지 해석 실패: ";
const std::string kOpenFailed = "파일 열기 실패: ";
const std::string kGifHeaderFailed = "GIF 해석 실패: ";
const std::string kGifTooLarge = "GIF 가 너무 큽니다: ";
const std::string kGifTooManyBefore = "GIF 장면이 너무 많습니다 (";
const std::string kGifTooManyAfter = "장까지 열 수 있습니다).";
const std::string kFrameFailed = "프레임 분해 실패: ";

// 512 times kMegabyte; a file of exactly this size is still accepted.
constexpr std::uintmax_t kFileSizeLimit = 536'870'912;
constexpr std::uintmax_t kMegabyte = 1'048'576;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads until a short chunk rather than trusting the reported size, which serves only to reserve
// memory. If the size query fails, nothing is reserved and the vector grows as it goes.
std::expected<std::vector<std::uint8_t>, std::string> read_whole(const fs::path& path) {
  auto opened = platform::open_regular_file(path);
  if (!opened) return std::unexpected(opened.error());
  File file(*opened);
  std::vector<std::uint8_t> bytes;
  std::error_code ec;
  const std::uintmax_t expected = fs::file_size(path, ec);
  if (!ec && expected <= kFileSizeLimit) bytes.reserve(static_cast<std::size_t>(expected));
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
    // The file may grow while it is read; never read more than a file
    // may hold.
    if (bytes.size() > kFileSizeLimit) return std::unexpected(platform::errno_text(EFBIG));
  }
  // A short read ends the loop both at the end of the file and on an error, so only ferror tells
  // them apart. EIO stands in when the failing read left errno at 0.
  if (std::ferror(file.get())) return std::unexpected(platform::errno_text(errno != 0 ? errno : EIO));
  return bytes;
}

// Lets the GIF reader pull bytes from a stdio file. The pointer is borrowed, so the owning File
// must outlive this object.
class FileInput final : public gif::Input {
 public:
  explicit FileInput(std::FILE* file) : file_(file) {}
  std::size_t read(std::uint8_t* into, std::size_t length) override {
    return std::fread(into, 1, length, file_);
  }

 private:
  std::FILE* file_;
};

std::string gif_error_text(const gif::Error& e) {
  switch (e.kind) {
    case gif::Failure::Header:
      return kGifHeaderFailed + e.detail;
    case gif::Failure::TooLarge:
      return kGifTooLarge + e.detail;
    case gif::Failure::TooManyFrames:
      return kGifTooManyBefore + std::to_string(e.budget) + kGifTooManyAfter;
    case gif::Failure::Frame:
      break;
  }
  // Frame failures share this ending, which also gives the function a result for a kind outside
  // the cases.
  return kFrameFailed + e.detail;
}

// The largest of 1/2, 1/4 and 1/8 that still gives the scale needed.
codec::Reduction reduction_for(double scale) {
  // Halves from 8 until the scale is met: a need of 0.3 fails 1/8 and 1/4 and stops at 2, while
  // exactly 0.25 stops at 4. Needs above 0.5 end at 1, and so does NaN, because the negated
  // comparison treats it as not met.
  codec::Reduction r = 8;
  while (r > 1 && !(1.0 / r >= scale)) r /= 2;
  return r;
}

// Picks the codec from the bytes, not from the file name. Without a need, `choose` stays empty.
codec::DecodedWithProfile decode_content(
    std::span<const std::uint8_t> bytes, int orientation, const ScaleNeed& need) {
  const codec::FormatRow* format = codec::format_of(bytes);
  if (!format) return std::unexpected(std::string(codec::kUnknownFormatText));
  codec::ReductionChoice choose;
  if (need) {
    // The need is for the photo as shown; the reduction is chosen on the
    // stored sides.
    const bool swapped = orientation >= 5 && orientation <= 8;
    // Orientations 5 to 8 exchange the sides: a photo stored as 4000x3000 is shown as 3000x4000,
    // so need is asked with (3000, 4000). The lambda holds need by reference, which is sound
    // because it is used only during the decode below.
    choose = [&need, swapped](std::uint32_t width, std::uint32_t height) {
      return reduction_for(swapped ? need(height, width) : need(width, height));
    };
  }
  return format->decode(bytes, choose);
}

}  // namespace

std::expected<void, std::string> check_size(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // ENOENT supplies the text when the status says the file is missing but ec is clear.
  if (ec || !fs::exists(status)) {
    return std::unexpected(kMetadataFailed + (ec ? platform::error_text(ec) : platform::errno_text(ENOENT)));
  }
  // A pipe or device would block the read, or never end.
  if (!fs::is_regular_file(status)) return std::unexpected(kReadFailed + platform::kNotRegularFile);
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::unexpected(kMetadataFailed + platform::error_text(ec));
  // Both figures are whole megabytes, rounded down: 600,000,000 bytes is reported as 572MB against
  // 512MB.
  if (size > kFileSizeLimit) {
    return std::unexpected(kTooLargeBefore + std::to_string(size / kMegabyte) + kTooLargeMiddle +
                           std::to_string(kFileSizeLimit / kMegabyte) + kTooLargeAfter);
  }
  return {};
}

std::expected<OrientedPicture, std::string> decode_still_unturned(const fs::path& path,
                                                                  const ScaleNeed& need) {
  if (auto ok = check_size(path); !ok) return std::unexpected(ok.error());
  auto bytes = read_whole(path);
  if (!bytes) return std::unexpected(kReadFailed + bytes.error());
  // Read before decoding, because the choice of reduction depends on which side is the upright
  // width. The turn itself is left to the caller, who receives the orientation with the pixels.
  const int orientation = exif_orientation(*bytes);
  auto decoded = decode_content(*bytes, orientation, need);
  if (!decoded) return std::unexpected(kDecodeFailed + decoded.error());
  return OrientedPicture{std::move(decoded->picture), orientation, decoded->reduction,
                         std::move(decoded->icc_profile)};
}

std::expected<gif::Composed, std::string> decode_gif_with(const fs::path& path,
                                                          const gif::Options& options) {
  if (auto ok = check_size(path); !ok) return std::unexpected(ok.error());
  auto opened = platform::open_regular_file(path);
  if (!opened) return std::unexpected(kOpenFailed + opened.error());
  File file(*opened);
  // The buffer has to be set before the first read from the stream.
  std::setvbuf(file.get(), nullptr, _IOFBF, 8192);
  FileInput input(file.get());
  auto frames = gif::read(input, options);
  if (!frames) return std::unexpected(gif_error_text(frames.error()));
  return std::move(*frames);
}

// Takes the text by value because it lowercases its own copy. The cast to unsigned char is needed
// since tolower is undefined for negative values, which UTF-8 bytes can be where char is signed.
bool named_as_gif(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() >= 4 && text.compare(text.size() - 4, 4, ".gif") == 0;
}

std::expected<StillSource, std::string> decode_still_reduced(const fs::path& path,
                                                             const ScaleNeed& need) {
  auto decoded = decode_still_unturned(path, need);
  if (!decoded) return std::unexpected(decoded.error());
  // Colours are converted in place first, since the next statement moves the picture out of
  // `decoded`.
  convert_to_srgb(decoded->picture, decoded->icc_profile);
  return StillSource{apply_orientation(std::move(decoded->picture), decoded->orientation),
                     decoded->reduction};
}

std::expected<Picture, std::string> decode_still(const fs::path& path) {
  auto decoded = decode_still_reduced(path, {});
  if (!decoded) return std::unexpected(decoded.error());
  return std::move(decoded->picture);
}

std::expected<GifFrames, std::string> decode_gif(const fs::path& path) {
  auto composed = decode_gif_with(path, gif::Options{});
  if (!composed) return std::unexpected(composed.error());
  return std::move(composed->gif);
}

// Only the name leads to the GIF route, and a GIF that fails there is reported at once, without a
// try as a still. The need is not consulted for GIF frames.
SourceImage load_source(const std::string& path_text, const ScaleNeed& need) {
  const fs::path path = platform::path_from_utf8(path_text);
  if (named_as_gif(path_text)) {
    auto gif = decode_gif(path);
    if (!gif) return FailedSource{gif.error()};
    if (gif->frames.size() >= 2) {
      return AnimatedSource{gif->width, gif->height, std::move(gif->frames)};
    }
    // A lone frame becomes a still with the default reduction of 1. With no frames at all, control
    // falls through to the still decoder, which goes by content.
    if (gif->frames.size() == 1) return StillSource{std::move(gif->frames.front().picture)};
  }
  auto still = decode_still_reduced(path, need);
  if (!still) return FailedSource{still.error()};
  return std::move(*still);
}

}  // namespace quillo::imaging
