#pragma once
// Reading numbers out of a file's first bytes, for recognising a format and
// weighing a picture before it is decoded. Callers check the length first.
#include <cstdint>
#include <cstring>
#include <span>

#include "imaging/memory_budget.h"

namespace quillo::imaging::codec {

using ByteView = std::span<const std::uint8_t>;

inline bool starts_with(ByteView bytes, const char* magic, std::size_t length, std::size_t offset = 0) {
  return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, magic, length) == 0;
}
inline std::uint32_t le16(ByteView b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t le32(ByteView b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
inline std::uint32_t be16(ByteView b, std::size_t at) {
  return static_cast<std::uint32_t>((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t be32(ByteView b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

// The bytes a picture of this size takes decoded, or the whole memory limit
// when it would not fit in it.
inline std::uint64_t pixels_bound(std::uint64_t width, std::uint64_t height,
                                  std::uint64_t pixel_bytes) {
  if (!fits_memory(width, height, pixel_bytes)) return kMemoryLimit;
  return width * height * pixel_bytes;
}

}  // namespace quillo::imaging::codec
