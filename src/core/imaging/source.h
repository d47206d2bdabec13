#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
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

// Paths arrive as the page's UTF-8 text; the text matters for cache folder
// names, so callers keep it rather than a normalised path.
SourceImage load_source(const std::string& path_text);
std::expected<Picture, std::string> decode_still(const std::filesystem::path& path);
std::expected<GifFrames, std::string> decode_gif(const std::filesystem::path& path);
std::expected<void, std::string> check_size(const std::filesystem::path& path);

}  // namespace quillo::imaging
