#include "imaging/still_fit.h"

#include <algorithm>
#include <optional>

#include "animation/quantizer.h"
#include "imaging/codecs/jpeg_encoder.h"
#include "imaging/codecs/png_writer.h"
#include "imaging/color/pixel_convert.h"

namespace quillo::imaging {

namespace {

const std::string kPngFailed = "PNG 저장 실패: ";
const std::string kJpegFailed = "JPG 저장 실패: ";

// Full-resolution colour costs about this many steps of quality in bytes;
// where one resolution's answer lies, the other's is guessed this far off.
constexpr int kChromaSteps = 8;
// From this quality up a full-colour answer is kept without a look at
// halved colour: there the bytes halving saves buy less than it loses.
constexpr int kFullChromaHolds = 65;

// Which colour resolution carries more of the picture through a byte
// budget depends on the picture: fine coloured detail keeps full colour
// worth its bytes, while a busy picture at a low quality spends them better
// on the rest. So once the file has to shrink, the other resolution is
// searched too (unless full colour held at a high quality) and the file
// closer to the picture is kept. That second search stops as soon as a file
// of it over the ceiling is no closer to the picture than the first answer:
// every file of it that fits is smaller still, and further off.
std::expected<FittedStill, std::string> fit_jpeg(const Picture& picture, std::uint8_t quality,
                                                 std::uint64_t max_bytes) {
  JpegEncoder encoder(picture);
  const int top = jpeg_quality(quality);
  const bool asked_full = jpeg_full_chroma(top);
  const auto search = [&](bool full, std::optional<int> start, double slope,
                          const Hopeless& hopeless) {
    return search_quality(
        top, max_bytes, [&](int q) { return encoder.encode(q, full); }, start, slope, hopeless);
  };
  // The channel's own file first: when it fits, it is the file written
  // without a ceiling.
  auto asked = search(asked_full, std::nullopt, 0, {});
  if (!asked) return std::unexpected(kJpegFailed + asked.error());
  if (asked->file && asked->quality == top) {
    return FittedStill{std::move(*asked->file), {top, false, false, asked->encodes}};
  }
  const int known = asked->file ? asked->quality : kQualityFloor;
  if (asked_full && asked->file && known >= kFullChromaHolds) {
    return FittedStill{std::move(*asked->file), {known, true, false, asked->encodes}};
  }
  const std::optional<double> asked_psnr =
      asked->file ? std::optional(encoder.psnr(*asked->file)) : std::nullopt;
  const Hopeless no_closer = [&](const Bytes& over) {
    return asked_psnr && encoder.psnr(over) <= *asked_psnr;
  };
  // The two resolutions' sizes fall alike with quality, so the first
  // search's slope guides the second from its first try.
  auto other = search(!asked_full, asked_full ? known + kChromaSteps : known - kChromaSteps,
                      asked->slope, no_closer);
  if (!other) return std::unexpected(kJpegFailed + other.error());
  const int encodes = asked->encodes + other->encodes;
  const bool take_other = other->file && (!asked_psnr || encoder.psnr(*other->file) > *asked_psnr);
  QualityFound& best = take_other ? *other : *asked;
  if (!best.file) {
    return std::unexpected(ceiling_failure(max_bytes, std::min(asked->smallest, other->smallest)));
  }
  // Colour at another resolution than the channel's quality gives counts
  // as lowered too: the file is not the one the channel asks for.
  return FittedStill{std::move(*best.file),
                     {best.quality, best.quality < top || take_other, false, encodes}};
}

bool opaque(const Picture& rgba) {
  for (std::size_t i = 3; i < rgba.data.size(); i += 4) {
    if (rgba.data[i] != 255) return false;
  }
  return true;
}

// The picture's colours reduced to one palette, dithered, as the GIF frames
// are. Only for opaque pictures: the palette carries no alpha.
std::expected<Bytes, std::string> palette_png(const Picture& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) std::copy_n(&rgba.data[i * 4], 3, &rgb[i * 3]);
  auto quantized = animation::quantize_rgb(rgb, rgba.width, rgba.height);
  if (!quantized) return std::unexpected(quantized.error());
  return encode_palette_png(rgba.width, rgba.height, quantized->palette, quantized->indices);
}

std::expected<FittedStill, std::string> fit_png(const Picture& picture, std::uint64_t max_bytes) {
  auto lossless = encode_png(picture);
  if (!lossless) return std::unexpected(kPngFailed + lossless.error());
  if (lossless->size() <= max_bytes) return FittedStill{std::move(*lossless), {0, false, false, 1}};
  std::uint64_t smallest = lossless->size();
  const Picture rgba = to_rgba8(picture);
  if (!opaque(rgba)) return std::unexpected(ceiling_failure(max_bytes, smallest));
  auto palette = palette_png(rgba);
  if (!palette) return std::unexpected(kPngFailed + palette.error());
  if (palette->size() <= max_bytes) return FittedStill{std::move(*palette), {0, false, true, 2}};
  smallest = std::min<std::uint64_t>(smallest, palette->size());
  return std::unexpected(ceiling_failure(max_bytes, smallest));
}

}  // namespace

std::expected<FittedStill, std::string> fit_still(const Picture& picture, std::string_view format,
                                                  std::uint8_t quality, std::uint64_t max_bytes) {
  if (format == "png") return fit_png(picture, max_bytes);
  return fit_jpeg(picture, quality, max_bytes);
}

}  // namespace quillo::imaging
