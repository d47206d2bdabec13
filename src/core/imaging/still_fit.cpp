#include "imaging/still_fit.h"

#include <algorithm>

#include "animation/quantizer.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/pixel_convert.h"
#include "imaging/png_writer.h"

namespace quillo::imaging {

namespace {

const std::string kPngFailed = "PNG 저장 실패: ";
const std::string kJpegFailed = "JPG 저장 실패: ";

std::expected<FittedStill, std::string> fit_jpeg(const Picture& picture, std::uint8_t quality,
                                                 std::uint64_t max_bytes) {
  JpegEncoder encoder(picture);
  const int top = jpeg_quality(quality);
  auto found = search_quality(top, max_bytes, [&](int q) { return encoder.encode(q); });
  if (!found) return std::unexpected(kJpegFailed + found.error());
  if (!found->file) return std::unexpected(ceiling_failure(max_bytes, found->smallest));
  return FittedStill{std::move(*found->file),
                     {found->quality, found->quality < top, false, found->encodes}};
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
