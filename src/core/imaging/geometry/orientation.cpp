/*
 * Reads the EXIF orientation of a JPEG, PNG, WebP or TIFF file and turns pixels to match it. The
 * container is recognised by its signature and walked block by block, each length being checked
 * against the bytes left, until the embedded TIFF structure is found; libexif then reads the tag
 * from it. The result is 1 to 8, or 0 when there is nothing usable. Handing 0 or 1 to the second
 * step returns the picture unchanged.
 */
#include "imaging/geometry/orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quillo::imaging {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
         p[0];
}

// Tests whole TIFF files as well as blocks cut out of other containers; eight bytes is the full
// header.
bool is_tiff(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

// The TIFF structure inside a JPEG's "Exif\0\0" APP1 segment.
std::optional<std::span<const std::uint8_t>> jpeg_exif(std::span<const std::uint8_t> b) {
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[i + 1];
    // Extra 0xFF fill bytes may stand before a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // pixels begin: no EXIF after
    // The length counts its own two bytes but not the marker: 16 means 14 bytes of payload at i +
    // 4 and the next marker at i + 18. Below 2, the subtraction for the payload would wrap.
    const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
    if (length < 2 || i + 2 + length > b.size()) return std::nullopt;
    const auto segment = b.subspan(i + 4, length - 2);
    if (marker == 0xE1 && segment.size() >= 6 && std::memcmp(segment.data(), "Exif\0\0", 6) == 0) {
      return segment.subspan(6);
    }
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> png_exif(std::span<const std::uint8_t> b) {
  std::size_t i = 8;
  while (i + 12 <= b.size()) {
    const std::size_t length = be32(&b[i]);
    // Length, type and checksum take 12 bytes around the data, and the loop condition keeps this
    // subtraction from wrapping. A 13-byte chunk at 8 puts the next one at 33.
    if (length > b.size() - i - 12) return std::nullopt;
    if (std::memcmp(&b[i + 4], "eXIf", 4) == 0) return b.subspan(i + 8, length);
    if (std::memcmp(&b[i + 4], "IEND", 4) == 0) return std::nullopt;
    i += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> webp_exif(std::span<const std::uint8_t> b) {
  std::size_t i = 12;
  while (i + 8 <= b.size()) {
    const std::size_t length = le32(&b[i + 4]);
    if (length > b.size() - i - 8) return std::nullopt;
    if (std::memcmp(&b[i], "EXIF", 4) == 0) {
      auto block = b.subspan(i + 8, length);
      // Some writers keep the JPEG-style prefix.
      if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0)
        block = block.subspan(6);
      return block;
    }
    // RIFF pads odd chunks to an even size: length 5 moves on by 8 + 5 + 1 = 14.
    i += 8 + length + (length & 1);
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> find_exif(std::span<const std::uint8_t> b) {
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg_exif(b);
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1A\n", 8) == 0) return png_exif(b);
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
      std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return webp_exif(b);
  }
  // A TIFF file is itself the structure that the other formats embed.
  if (is_tiff(b)) return b;
  return std::nullopt;
}

struct ExifDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// Index of the source pixel for destination (x, y) in a picture of the
// destination's size dw x dh, source sw x sh.
struct Mapping {
  bool swap;  // the transform exchanges width and height
  std::size_t (*source)(std::size_t x, std::size_t y, std::size_t sw, std::size_t sh);
};

// Each function answers which source pixel belongs at a destination. With orientation 6 and a
// source 3 wide and 2 high, destination (0, 0) reads (2 - 1 - 0) * 3 + 0 = 3, the bottom-left
// pixel. A null function means there is nothing to move.
Mapping mapping_for(int orientation) {
  switch (orientation) {
    case 2:  // mirror left-right
      return {false, [](auto x, auto y, auto sw, auto) { return y * sw + (sw - 1 - x); }};
    case 3:  // rotate 180
      return {false,
              [](auto x, auto y, auto sw, auto sh) { return (sh - 1 - y) * sw + (sw - 1 - x); }};
    case 4:  // mirror top-bottom
      return {false, [](auto x, auto y, auto sw, auto sh) { return (sh - 1 - y) * sw + x; }};
    case 5:  // rotate 90 clockwise then mirror left-right: the transpose
      return {true, [](auto x, auto y, auto sw, auto) { return x * sw + y; }};
    case 6:  // rotate 90 clockwise
      return {true, [](auto x, auto y, auto sw, auto sh) { return (sh - 1 - x) * sw + y; }};
    case 7:  // rotate 270 clockwise then mirror left-right: the anti-transpose
      return {true,
              [](auto x, auto y, auto sw, auto sh) { return (sh - 1 - x) * sw + (sw - 1 - y); }};
    case 8:  // rotate 270 clockwise
      return {true, [](auto x, auto y, auto sw, auto) { return x * sw + (sw - 1 - y); }};
    default:
      return {false, nullptr};
  }
}

}  // namespace

int exif_orientation(std::span<const std::uint8_t> file) {
  const auto tiff = find_exif(file);
  // Blocks cut from JPEG, PNG or WebP have not had their header checked yet.
  if (!tiff || !is_tiff(*tiff)) return 0;
  // libexif expects the JPEG-style prefix in front of the TIFF structure.
  std::vector<std::uint8_t> block(6 + tiff->size());
  std::memcpy(block.data(), "Exif\0\0", 6);
  std::memcpy(block.data() + 6, tiff->data(), tiff->size());
  std::unique_ptr<ExifData, ExifDeleter> data(exif_data_new());
  if (!data) return 0;
  // Must precede loading: with this option, on by default, libexif corrects entries to fit the
  // specification instead of leaving them as stored.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return 0;
  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  long value = 0;
  // The tag is accepted in three integer widths; each case checks the stored size before reading
  // that many bytes.
  switch (entry->format) {
    case EXIF_FORMAT_BYTE:
      if (entry->size < 1) return 0;
      value = entry->data[0];
      break;
    case EXIF_FORMAT_SHORT:
      if (entry->size < 2) return 0;
      value = exif_get_short(entry->data, order);
      break;
    case EXIF_FORMAT_LONG:
      if (entry->size < 4) return 0;
      value = exif_get_long(entry->data, order);
      break;
    default:
      return 0;
  }
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
}

Picture apply_orientation(Picture picture, int orientation) {
  const Mapping m = mapping_for(orientation);
  if (m.source == nullptr || picture.empty()) return picture;
  const std::size_t sw = picture.width, sh = picture.height;
  const std::size_t dw = m.swap ? sh : sw, dh = m.swap ? sw : sh;
  const std::size_t px = picture.pixel_bytes();
  Picture out{static_cast<std::uint32_t>(dw),
              static_cast<std::uint32_t>(dh),
              picture.channels,
              picture.sample,
              {}};
  // Exchanging the sides keeps the pixel count, so the byte count is unchanged.
  out.data.resize(picture.data.size());
  const std::uint8_t* src = picture.data.data();
  std::uint8_t* dst = out.data.data();
  for (std::size_t y = 0; y < dh; ++y) {
    for (std::size_t x = 0; x < dw; ++x) {
      // Whole pixels are copied as bytes, so channel count and sample type do not matter.
      std::memcpy(dst + (y * dw + x) * px, src + m.source(x, y, sw, sh) * px, px);
    }
  }
  return out;
}

}  // namespace quillo::imaging
