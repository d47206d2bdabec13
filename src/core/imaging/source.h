#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// One composed GIF frame: the whole canvas as RGBA 8-bit, plus its delay as
// a ratio of milliseconds.
struct DecodedFrame {
  Picture picture;
  std::uint32_t delay_num = 0;
  std::uint32_t delay_den = 1;
};

struct StillSource {
  Picture picture;  // upright: the EXIF orientation is already applied
  // The picture holds the photo at 1/reduction of its size; the photo's
  // sides are exact multiples of it.
  std::uint32_t reduction = 1;
};
struct AnimatedSource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<DecodedFrame> frames;  // two or more
};
struct FailedSource {
  std::string error;  // the user's Korean sentence
};
using SourceImage = std::variant<StillSource, AnimatedSource, FailedSource>;

struct GifFrames {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<DecodedFrame> frames;  // may be empty or hold one frame
};

// The least scale (decoded pixels per photo pixel) a caller needs from a
// photo of this upright size. A JPEG is then decoded at 1/2, 1/4 or 1/8 of
// its size when that still gives at least this scale.
using ScaleNeed = std::function<double(std::uint32_t width, std::uint32_t height)>;

// Paths arrive as the page's UTF-8 text; the text matters for cache folder
// names, so callers keep it rather than a normalised path. Without a need
// every pixel is decoded.
SourceImage load_source(const std::string& path_text, const ScaleNeed& need = {});
std::expected<Picture, std::string> decode_still(const std::filesystem::path& path);
std::expected<StillSource, std::string> decode_still_reduced(const std::filesystem::path& path,
                                                             const ScaleNeed& need);
std::expected<GifFrames, std::string> decode_gif(const std::filesystem::path& path);
std::expected<void, std::string> check_size(const std::filesystem::path& path);

}  // namespace quillo::imaging
