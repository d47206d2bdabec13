/*
 * Decodes a large JPEG at a fraction of its size when the channels leave room for it. The file is
 * read whole and its header parsed, then the upright full size and the crops decide the divisor,
 * and libjpeg-turbo decodes at that scale before the picture is turned upright. Each step that
 * finds the shortcut unsuitable returns nothing, so the caller falls back to the full decode.
 */
#include "thumbs/reduced_jpeg.h"

#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "imaging/codecs.h"
#include "imaging/decode_steps.h"
#include "imaging/orientation.h"
#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::thumbs {

namespace {

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    // A short read means either the end of the file or an error; ferror after the loop tells the
    // two apart.
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

// EXIF orientations 5 to 8 include a quarter turn, so the stored width is the upright height.
bool swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

std::uint32_t reduction_divisor(const ExportItem& item, const std::vector<ChannelSpec>& channels,
                                std::uint32_t full_width, std::uint32_t full_height, double margin) {
  if (!item.zooms.empty() || full_width == 0 || full_height == 0) return 1;
  // Starts at the largest reduction and halves it until each channel is satisfied; it never grows
  // again, so the most demanding channel decides. A 1000 x 1000 channel on a 6000 x 4000 photo
  // crops 4000 x 4000, a density of 4. At margin 1.5, divisor 8 needs 12 and 4 needs 6, but 2
  // needs only 3, so the result is 2.
  std::uint32_t divisor = 8;
  for (const ChannelSpec& channel : channels) {
    if (channel.width == 0 || channel.height == 0) continue;  // such a job fails anyway
    const auto found = item.crops.find(ratio_key(channel.width, channel.height));
    const CropRect crop = found != item.crops.end()
                              ? found->second
                              : fit_crop(channel.width, channel.height, full_width, full_height);
    // Decoded pixels per output pixel; the same on both axes.
    const double density = crop.w / channel.width;
    // A NaN or infinite density would compare as not too small and leave the divisor high, so such
    // a crop forces full scale.
    if (!std::isfinite(density)) return 1;
    while (divisor > 1 && density < margin * divisor) divisor /= 2;
  }
  return divisor;
}

std::optional<ReducedPicture> load_reduced_jpeg(const std::string& path_text, const ExportItem& item,
                                                const std::vector<ChannelSpec>& channels,
                                                double margin) {
  if (!item.zooms.empty() || imaging::named_as_gif(path_text)) return std::nullopt;
  const std::filesystem::path path = platform::path_from_utf8(path_text);
  if (!imaging::check_size(path)) return std::nullopt;
  const auto bytes = read_file(path);
  // The format is taken from the bytes, so a JPEG under another extension still qualifies, apart
  // from the .gif names turned away above.
  if (!bytes || imaging::codec::detect_format(*bytes) != imaging::codec::Format::Jpeg) {
    return std::nullopt;
  }

  std::unique_ptr<void, TjDeleter> tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  const auto size = static_cast<unsigned long>(bytes->size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes->data(), size, &width, &height, &subsamp, &colorspace) != 0 ||
      width <= 0 || height <= 0) {
    return std::nullopt;
  }
  // CMYK has its own conversion in the full decoder; such files are rare.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return std::nullopt;
  const bool grey = colorspace == TJCS_GRAY;
  const int format = grey ? TJPF_GRAY : TJPF_RGB;
  const auto channels_count = static_cast<std::uint8_t>(tjPixelSize[format]);
  // A picture the full decoder would refuse is left to it, for its text.
  if (!imaging::codec::fits_memory(static_cast<std::uint64_t>(width),
                                   static_cast<std::uint64_t>(height), channels_count)) {
    return std::nullopt;
  }

  const int orientation = imaging::exif_orientation(*bytes);
  ReducedPicture reduced;
  // The header gives the stored size, while the crops are worked out on the upright picture. A
  // 4000 x 3000 file with orientation 6 counts as 3000 x 4000.
  reduced.full_width = static_cast<std::uint32_t>(swaps_sides(orientation) ? height : width);
  reduced.full_height = static_cast<std::uint32_t>(swaps_sides(orientation) ? width : height);
  reduced.divisor = reduction_divisor(item, channels, reduced.full_width, reduced.full_height, margin);
  if (reduced.divisor == 1) return std::nullopt;

  const tjscalingfactor factor{1, static_cast<int>(reduced.divisor)};
  // TJSCALED rounds up: a width of 4001 at 1/8 becomes 501. The buffer has to use the same
  // rounding as the decoder.
  const int scaled_width = TJSCALED(width, factor);
  const int scaled_height = TJSCALED(height, factor);
  imaging::Picture picture{static_cast<std::uint32_t>(scaled_width),
                           static_cast<std::uint32_t>(scaled_height), channels_count,
                           imaging::SampleType::U8, {}};
  picture.data.resize(picture.row_bytes() * picture.height);
  // The pitch of 0 means rows without padding, which the buffer must match. TJFLAG_LIMITSCANS
  // makes the decode fail on a progressive file with an extreme number of scans.
  if (tjDecompress2(tj.get(), bytes->data(), size, picture.data.data(), scaled_width, 0,
                    scaled_height, format, TJFLAG_LIMITSCANS) != 0) {
    // Warnings still give a whole picture; anything worse goes to the full
    // decoder, which words the error for the user.
    const std::string message = tjGetErrorStr2(tj.get());
    // A file cut short is only a warning to the library, which fills in the missing part, so its
    // message text has to be checked as well as the error code.
    if (tjGetErrorCode(tj.get()) == TJERR_FATAL || message.find("Premature end") != std::string::npos) {
      return std::nullopt;
    }
  }
  // Turned only now, because the decoder writes the pixels in their stored orientation.
  reduced.picture = imaging::apply_orientation(std::move(picture), orientation);
  return reduced;
}

}  // namespace quillo::thumbs
