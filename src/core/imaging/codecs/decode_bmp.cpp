// Our own BMP reader: the format is small, and owning it lets every bound be
// checked against the bytes actually present before anything is allocated.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <optional>
#include <vector>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6
};

// Neither reader checks bounds; callers must first make sure that the two or four bytes are there.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

// One colour field of a 16- or 32-bit pixel, cut out by its mask and scaled to 0..255. A zero mask
// means the field is absent and reads as 0.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    // Mask 0x7C00 has shift 10 and five bits, so max is 31. The 64-bit type lets a mask of all 32
    // bits work too.
    max = (std::uint64_t{1} << std::popcount(m >> shift)) - 1;
  }
  std::uint8_t get(std::uint32_t px) const {
    if (max == 0) return 0;
    const std::uint64_t v = ((px & mask) >> shift) & max;
    // Adding half of max rounds to nearest: 16 out of 31 gives (4080 + 15) / 31 = 132, and 31
    // gives 255.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Header {
  std::uint32_t width = 0, height = 0;
  bool top_down = false;
  std::uint32_t bpp = 0, compression = kRgb;
  std::uint32_t pixel_offset = 0;
  std::array<std::uint32_t, 4> masks{};              // R, G, B, A
  std::vector<std::array<std::uint8_t, 3>> palette;  // R, G, B
};

// Checks sizes before reading fields, and settles depth, masks and palette so that the pixel
// readers need not question them. On success width and height are at least 1 and the depth fits
// the compression, which plain_stride relies on to be nonzero.
std::expected<Header, std::string> read_header(std::span<const std::uint8_t> b) {
  Header h;
  if (b.size() < 26) return std::unexpected(std::string(kTruncatedText));
  h.pixel_offset = u32(b, 10);
  const std::uint32_t dib = u32(b, 14);
  std::uint32_t colours_used = 0;
  std::size_t palette_at = 14 + static_cast<std::size_t>(dib);
  std::size_t entry = 4;
  if (dib == 12) {
    h.width = u16(b, 18);
    h.height = u16(b, 20);
    h.bpp = u16(b, 24);
    // This short header has three-byte palette entries and no colour count, so the full palette is
    // expected.
    entry = 3;
  } else if (dib >= 40 && dib <= 124) {
    if (b.size() < 14 + static_cast<std::size_t>(dib))
      return std::unexpected(std::string(kTruncatedText));
    const auto w = static_cast<std::int32_t>(u32(b, 18));
    const auto hh = static_cast<std::int32_t>(u32(b, 22));
    // INT_MIN has no positive counterpart, so the negation below would overflow. A negative height
    // is valid and means that rows run from the top down.
    if (w <= 0 || hh == 0 || hh == INT_MIN) return std::unexpected(std::string(kDamagedText));
    h.width = static_cast<std::uint32_t>(w);
    h.top_down = hh < 0;
    h.height = static_cast<std::uint32_t>(hh < 0 ? -hh : hh);
    h.bpp = u16(b, 28);
    h.compression = u32(b, 30);
    colours_used = u32(b, 46);
    if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
      // Masks live in the header from version 2 on; a 40-byte header has
      // them right after it.
      const std::size_t count = h.compression == kAlphaBitfields ? 4 : 3;
      const std::size_t at = 54;
      if (b.size() < at + 4 * count) return std::unexpected(std::string(kTruncatedText));
      for (std::size_t i = 0; i < count; ++i) h.masks[i] = u32(b, at + 4 * i);
      if (dib >= 56) h.masks[3] = u32(b, 66);
      // With a 40-byte header the masks sit between header and palette, so the palette starts 12
      // or 16 bytes later; longer headers already include them in dib.
      if (dib == 40) palette_at += 4 * count;
    }
  } else {
    return std::unexpected(std::string(kUnsupportedText));
  }
  if (h.width == 0 || h.height == 0) return std::unexpected(std::string(kDamagedText));

  const bool ok_depth =
      (h.compression == kRgb &&
       (h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32)) ||
      (h.compression == kRle8 && h.bpp == 8) || (h.compression == kRle4 && h.bpp == 4) ||
      ((h.compression == kBitfields || h.compression == kAlphaBitfields) &&
       (h.bpp == 16 || h.bpp == 32));
  if (!ok_depth) return std::unexpected(std::string(kUnsupportedText));
  if (h.compression == kRgb && h.bpp == 16) h.masks = {0x7C00, 0x03E0, 0x001F, 0};
  // The fourth byte is not taken as alpha here; the zero mask makes decode_bmp choose three
  // channels.
  if (h.compression == kRgb && h.bpp == 32) h.masks = {0xFF0000, 0xFF00, 0xFF, 0};

  if (h.bpp <= 8) {
    const std::uint32_t full = 1u << h.bpp;
    // A count of zero or one beyond the depth's range means the full palette, such as 16 entries
    // for 4 bits.
    const std::uint32_t count = colours_used != 0 && colours_used < full ? colours_used : full;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = palette_at + i * entry;
      // Stops at an entry whose colours would run past the file or into the pixel data. The
      // entries read so far are kept, and only an empty palette is refused.
      if (at + 3 > b.size() || at + 3 > h.pixel_offset) break;
      h.palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
    if (h.palette.empty()) return std::unexpected(std::string(kDamagedText));
  }
  return h;
}

// Maps file coordinates to places in the picture, for both row orders. It holds references, so
// picture and header must outlive it, and at() expects coordinates inside the picture.
class Writer {
 public:
  Writer(Picture& p, const Header& h) : p_(p), h_(h) {}
  std::uint8_t* at(std::uint32_t x, std::uint32_t file_row) {
    const std::uint32_t row = h_.top_down ? file_row : h_.height - 1 - file_row;
    return p_.data.data() + (static_cast<std::size_t>(row) * p_.width + x) * p_.channels;
  }
  void index(std::uint32_t x, std::uint32_t file_row, std::uint32_t i) {
    static constexpr std::array<std::uint8_t, 3> kBlack{};
    // An index beyond a short palette is drawn black rather than read out of range.
    const auto& c = i < h_.palette.size() ? h_.palette[i] : kBlack;
    std::uint8_t* o = at(x, file_row);
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    if (p_.channels == 4) o[3] = 255;
  }

 private:
  Picture& p_;
  const Header& h_;
};

std::uint64_t plain_stride(const Header& h) {
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 *
  // 4 = 16 bytes.
  return (static_cast<std::uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
}

bool holds_plain_rows(std::span<const std::uint8_t> b, const Header& h) {
  // Dividing the bytes present avoids a product of stride and height. The offset test comes first
  // because the subtraction would otherwise wrap.
  return h.pixel_offset <= b.size() && (b.size() - h.pixel_offset) / plain_stride(h) >= h.height;
}

// Relies on holds_plain_rows having passed, since rows are read here without further checks.
std::expected<void, std::string> read_plain(std::span<const std::uint8_t> b, const Header& h,
                                            Picture& p) {
  const std::uint64_t stride = plain_stride(h);
  Writer out(p, h);
  const Channel r(h.masks[0]), g(h.masks[1]), bl(h.masks[2]), a(h.masks[3]);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    const std::uint8_t* row = b.data() + h.pixel_offset + y * stride;
    for (std::uint32_t x = 0; x < h.width; ++x) {
      if (h.bpp <= 8) {
        const std::uint32_t bit = x * h.bpp;
        // The leftmost pixel is in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right
        // by 8 - 1 - 2 = 5.
        const std::uint32_t i = (row[bit / 8] >> (8 - h.bpp - bit % 8)) & ((1u << h.bpp) - 1);
        out.index(x, y, i);
        continue;
      }
      std::uint8_t* o = out.at(x, y);
      if (h.bpp == 24) {
        o[0] = row[x * 3 + 2];
        o[1] = row[x * 3 + 1];
        o[2] = row[x * 3];
        continue;
      }
      const std::uint32_t px =
          h.bpp == 16 ? u16(std::span(row, stride), x * 2) : u32(std::span(row, stride), x * 4);
      o[0] = r.get(px);
      o[1] = g.get(px);
      o[2] = bl.get(px);
      if (p.channels == 4) {
        o[3] = a.get(px);
        any_alpha = any_alpha || o[3] != 0;
      }
    }
  }
  // Many writers leave the alpha field zero; a picture that would be wholly
  // invisible is meant to be opaque.
  if (p.channels == 4 && !any_alpha) {
    for (std::size_t i = 3; i < p.data.size(); i += 4) p.data[i] = 255;
  }
  return {};
}

// Skipped pixels (delta and early line ends) stay transparent.
// Without a picture, only checks that the data reaches its end.
std::expected<void, std::string> read_rle(std::span<const std::uint8_t> b, const Header& h,
                                          Picture* p) {
  std::optional<Writer> out;
  if (p != nullptr) out.emplace(*p, h);
  const bool four = h.compression == kRle4;
  std::size_t i = h.pixel_offset;
  std::uint32_t x = 0, y = 0;
  auto put = [&](std::uint32_t index) {
    // Positions outside the picture are dropped but still advance x, as a delta or a long literal
    // run may leave the picture.
    if (out && x < h.width && y < h.height) out->index(x, y, index);
    ++x;
  };
  while (y < h.height) {
    if (i + 2 > b.size()) return std::unexpected(std::string(kTruncatedText));
    const std::uint32_t n = b[i], v = b[i + 1];
    i += 2;
    if (n > 0) {
      for (std::uint32_t k = 0; k < n && x < h.width; ++k) {
        // In 4-bit data one byte holds two indices that alternate along the run, high half first.
        put(four ? (k % 2 == 0 ? v >> 4 : v & 0xF) : v);
      }
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      // A delta moves right and up the file's rows by the next two bytes without drawing.
      if (i + 2 > b.size()) return std::unexpected(std::string(kTruncatedText));
      x += b[i];
      y += b[i + 1];
      i += 2;
    } else {
      // Here v is 3 to 255 literal pixels, as 0 to 2 are the codes above. Five 4-bit pixels take 3
      // bytes.
      const std::size_t bytes = four ? (v + 1) / 2 : v;
      if (i + bytes > b.size()) return std::unexpected(std::string(kTruncatedText));
      for (std::uint32_t k = 0; k < v; ++k) {
        const std::uint8_t byte = b[i + (four ? k / 2 : k)];
        put(four ? (k % 2 == 0 ? byte >> 4 : byte & 0xF) : byte);
      }
      // Literal data is padded to an even length, so those 3 bytes advance i by 4.
      i += (bytes + 1) / 2 * 2;
    }
  }
  return {};
}

}  // namespace

Decoded decode_bmp(std::span<const std::uint8_t> bytes) {
  auto header = read_header(bytes);
  if (!header) return std::unexpected(header.error());
  const Header& h = *header;
  const bool rle = h.compression == kRle4 || h.compression == kRle8;
  // Run-length pictures need alpha because skipped pixels stay transparent; others get it only
  // with an alpha mask.
  const std::uint8_t channels = rle || h.masks[3] != 0 ? 4 : 3;
  if (!fits_memory(h.width, h.height, channels)) {
    return std::unexpected(std::string(kMemoryLimitText));
  }
  // What the header claims is checked against the bytes present before the
  // picture is allocated: a few hundred bytes must not cost hundreds of MB.
  if (rle) {
    if (h.pixel_offset >= bytes.size()) return std::unexpected(std::string(kTruncatedText));
    // A dry run walks the same codes as the real decode, so truncated data is refused before the
    // allocation.
    if (auto whole = read_rle(bytes, h, nullptr); !whole) return std::unexpected(whole.error());
  } else if (!holds_plain_rows(bytes, h)) {
    return std::unexpected(std::string(kTruncatedText));
  }
  Picture picture{h.width, h.height, channels, SampleType::U8, {}};
  // Zero filling is what makes pixels that read_rle never writes transparent.
  picture.data.assign(picture.row_bytes() * picture.height, 0);
  auto done = rle ? read_rle(bytes, h, &picture) : read_plain(bytes, h, picture);
  if (!done) return std::unexpected(done.error());
  return picture;
}

bool is_bmp(std::span<const std::uint8_t> bytes) {
  // The 18 bytes reach to the end of the header size field at offset 14.
  return starts_with(bytes, "BM", 2) && bytes.size() >= 18;
}

// Assumes four channels, the most decode_bmp uses, so the bound also covers three-channel
// pictures.
std::uint64_t bmp_decoded_bound(const FileHead& head) {
  const ByteView b = head.bytes;
  if (b.size() < 26) return kMemoryLimit;
  if (le32(b, 14) == 12) return pixels_bound(le16(b, 18), le16(b, 20), 4);
  const auto side = [&b](std::size_t at) {
    const auto v = static_cast<std::int32_t>(le32(b, at));
    // Widening before negating keeps even the lowest 32-bit value in range; the sign only tells
    // row order for heights.
    return v < 0 ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  };
  return pixels_bound(static_cast<std::uint64_t>(side(18)), static_cast<std::uint64_t>(side(22)),
                      4);
}

}  // namespace quillo::imaging::codec
