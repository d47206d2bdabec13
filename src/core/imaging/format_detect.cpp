#include <algorithm>
#include <cstring>

#include "imaging/codecs.h"

namespace quillo::imaging::codec {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, const char* magic, std::size_t length,
                 std::size_t offset = 0) {
  return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, magic, length) == 0;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// An ISO media file whose file-type box names a still-image brand of
// HEIF (HEVC-coded HEIC, AV1-coded AVIF); video and camera raw files that
// share the container are not pictures we can read.
bool is_heif(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16 || !starts_with(bytes, "ftyp", 4, 4)) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                            "mif1", "mif2", "msf1", "avif", "avis"};
  const std::size_t box_end = std::min<std::size_t>(be32(bytes.data()), bytes.size());
  for (std::size_t at = 8; at + 4 <= box_end; at += at == 8 ? 8 : 4) {  // skip minor version
    for (const char* brand : kBrands) {
      if (starts_with(bytes, brand, 4, at)) return true;
    }
  }
  return false;
}

}  // namespace

Format detect_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\xFF\xD8\xFF", 3)) return Format::Jpeg;
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n", 8)) return Format::Png;
  if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6)) return Format::Gif;
  if (starts_with(bytes, "RIFF", 4) && starts_with(bytes, "WEBP", 4, 8)) return Format::Webp;
  if (starts_with(bytes, "BM", 2) && bytes.size() >= 18) return Format::Bmp;
  if (is_heif(bytes)) return Format::Heif;
  // Classic and BigTIFF, either byte order.
  if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4) ||
      starts_with(bytes, "II+\0", 4) || starts_with(bytes, "MM\0+", 4)) {
    return Format::Tiff;
  }
  return Format::Unknown;
}

}  // namespace quillo::imaging::codec
