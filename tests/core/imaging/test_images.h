#pragma once
// Builders for small test files, made with the same codec libraries (or by
// hand where the exact bytes are the point), so no large files are committed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the temporary folder, removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

// A w x h RGB picture of four flat quadrants: red top-left, green
// top-right, blue bottom-left, white bottom-right. Survives JPEG.
Picture quadrants(std::uint32_t w, std::uint32_t h, std::uint8_t channels = 3);
std::uint32_t rgb_at(const Picture& p, std::uint32_t x, std::uint32_t y);  // 0xRRGGBB of U8 RGB(A)
// The quadrant colour nearest to a decoded (lossy) pixel: 'R', 'G', 'B', 'W' or '?'.
char quadrant_at(const Picture& p, std::uint32_t x, std::uint32_t y);

// TIFF structure with one IFD holding Orientation with the given type code
// (1 BYTE, 3 SHORT, 4 LONG, others as given).
Bytes tiff_orientation(int value, int type = 3, bool big_endian = false);

Bytes encode_jpeg(const Picture& rgb_or_grey, int flags = 0, int quality = 95);
Bytes encode_cmyk_jpeg(std::uint32_t w, std::uint32_t h, const std::uint8_t cmyk[4]);
Bytes with_jpeg_exif(const Bytes& jpeg, const Bytes& tiff);

struct PngSpec {
  std::uint32_t width = 1, height = 1;
  std::uint8_t bit_depth = 8, colour_type = 6;
  bool interlaced = false;
  Bytes raw;                         // rows in the file's own packing
  std::vector<std::uint8_t> plte{};  // RGB triples
  Bytes trns{};
  Bytes exif{};
};
Bytes encode_png(const PngSpec& spec);
// A 1 x 1 PNG whose header then claims width x height, its checksum redone.
Bytes png_claiming(std::uint32_t width, std::uint32_t height);

Bytes encode_webp(const Picture& rgb_or_rgba, bool lossless, const Bytes& exif = {});
Bytes encode_animated_webp(const std::vector<Picture>& rgba_frames);

struct GifFrameSpec {
  std::uint16_t left = 0, top = 0, width = 1, height = 1;
  Bytes indices;  // width * height, display order
  int disposal = 0;
  int transparent = -1;
  std::uint16_t delay_cs = 0;
  bool interlaced = false;
  Bytes local_palette{};  // RGB triples; empty for the global one
};
Bytes encode_gif(std::uint16_t width, std::uint16_t height, const Bytes& palette,
                 const std::vector<GifFrameSpec>& frames, bool trailer = true);

}  // namespace quillo::imaging::testing
