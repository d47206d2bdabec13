#include <cstring>

#include "imaging/codecs.h"

namespace quillo::imaging::codec {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, const char* magic, std::size_t length,
                 std::size_t offset = 0) {
  return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, magic, length) == 0;
}

}  // namespace

Format detect_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, "\xFF\xD8\xFF", 3)) return Format::Jpeg;
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n", 8)) return Format::Png;
  if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6)) return Format::Gif;
  if (starts_with(bytes, "RIFF", 4) && starts_with(bytes, "WEBP", 4, 8)) return Format::Webp;
  if (starts_with(bytes, "BM", 2) && bytes.size() >= 18) return Format::Bmp;
  return Format::Unknown;
}

}  // namespace quillo::imaging::codec
