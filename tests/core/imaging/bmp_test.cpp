/*
 * Builds small BMP files byte by byte and checks what decode_still makes of them. A BmpSpec goes
 * through make_bmp into a complete file, TempDir puts it on disk, and pixels flattens the decoded
 * picture into one number per pixel to compare with a table. One test covers layouts that must
 * decode; the other gives files that must be refused with the Korean decoding-failure prefix.
 */
#include <gtest/gtest.h>

#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

using testing::Bytes;

// BMP fields are little-endian: 0x1234 goes out as 34 12. The casts drop the higher bits, so a
// negative number passed as unsigned keeps its two's complement form.
void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, unsigned v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

struct BmpSpec {
  unsigned header = 40;  // 12, 40, 108
  // A negative height marks rows stored top first; a positive one means the bottom row comes
  // first.
  int width = 2, height = 2;
  unsigned bpp = 24, compression = 0;
  std::vector<unsigned> masks;  // after a 40-byte header, or inside a 108-byte one
  Bytes palette;                // BGRX (BGR for a 12-byte header)
  Bytes pixels;
};

Bytes make_bmp(const BmpSpec& s) {
  Bytes dib;
  put32(dib, s.header);
  if (s.header == 12) {
    put16(dib, static_cast<unsigned>(s.width));
    put16(dib, static_cast<unsigned>(s.height));
    put16(dib, 1);
    put16(dib, s.bpp);
  } else {
    put32(dib, static_cast<unsigned>(s.width));
    put32(dib, static_cast<unsigned>(s.height));
    put16(dib, 1);
    put16(dib, s.bpp);
    put32(dib, s.compression);
    put32(dib, static_cast<unsigned>(s.pixels.size()));
    put32(dib, 2835);
    put32(dib, 2835);
    put32(dib, 0);
    put32(dib, 0);
    for (unsigned m : s.masks) put32(dib, m);
    // The masks already sit at byte 40, so a 108-byte header only needs zeros after them. For the
    // unknown size 20 this cuts the 40 bytes written down to 20, and a 40-byte header keeps its
    // masks behind it.
    dib.resize(s.header == 40 ? dib.size() : s.header, 0);
  }
  Bytes b = {'B', 'M'};
  // The pixels start after the 14-byte file header, the picture header with its masks, and the
  // palette. A 40-byte header with the four-colour palette gives 14 + 40 + 16 = 70.
  const unsigned offset = 14 + static_cast<unsigned>(dib.size() + s.palette.size());
  put32(b, offset + static_cast<unsigned>(s.pixels.size()));
  put32(b, 0);
  put32(b, offset);
  b.insert(b.end(), dib.begin(), dib.end());
  b.insert(b.end(), s.palette.begin(), s.palette.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// Each pixel of the upright picture as 0xRRGGBBAA.
std::vector<std::uint32_t> pixels(const Picture& p) {
  // Going through RGBA lets one expected list serve decoders that return three or four channels.
  const Picture rgba = to_rgba8(p);
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < rgba.data.size(); i += 4) {
    out.push_back((std::uint32_t{rgba.data[i]} << 24) | (std::uint32_t{rgba.data[i + 1]} << 16) |
                  (std::uint32_t{rgba.data[i + 2]} << 8) | rgba.data[i + 3]);
  }
  return out;
}

constexpr std::uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF,
                        kWhite = 0xFFFFFFFF, kBlack = 0x000000FF, kClear = 0;

TEST(DecodeBmp, Variants) {
  // Palette: 0 black, 1 red, 2 green, 3 blue (BGRX).
  const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  struct Case {
    const char* what;
    BmpSpec spec;
    std::uint32_t width, height;
    std::vector<std::uint32_t> expected;  // top row first
  };
  // Rows are padded to four bytes. In the 1-bit case 0xA0 is bits 101, the bottom row white,
  // black, white, and 0x40 is 010, the top row, so the expected list begins with black, white,
  // black. Pixels that an RLE delta or an early end of line skips are expected to be fully
  // transparent, not palette colour 0.
  const Case cases[] = {
      {"1-bit bottom-up",
       {40, 3, 2, 1, 0, {}, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
       3,
       2,
       {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
      {"4-bit", {40, 3, 1, 4, 0, {}, palette, {0x12, 0x30, 0, 0}}, 3, 1, {kRed, kGreen, kBlue}},
      {"8-bit, index past the palette is black",
       {40, 2, 1, 8, 0, {}, palette, {3, 9, 0, 0}},
       2,
       1,
       {kBlue, kBlack}},
      {"16-bit 5-5-5", {40, 2, 1, 16, 0, {}, {}, {0x00, 0x7C, 0x1F, 0x00}}, 2, 1, {kRed, kBlue}},
      {"16-bit 5-6-5 bit fields",
       {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0xE0, 0x07, 0x00, 0xF8}},
       2,
       1,
       {kGreen, kRed}},
      {"24-bit top-down",
       {40, 1, -2, 24, 0, {}, {}, {0, 0, 255, 0, 0, 255, 0, 0}},
       1,
       2,
       {kRed, kGreen}},
      {"32-bit, fourth byte is not alpha",
       {40, 1, 1, 32, 0, {}, {}, {255, 0, 0, 0}},
       1,
       1,
       {kBlue}},
      {"32-bit bit fields with alpha in a v4 header",
       {108,
        2,
        1,
        32,
        3,
        {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {},
        {0, 0, 255, 0x80, 0, 255, 0, 0xFF}},
       2,
       1,
       {0xFF000080, kGreen}},
      {"32-bit alpha all zero means opaque",
       {108, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {0, 0, 255, 0}},
       1,
       1,
       {kRed}},
      {"OS/2 core header", {12, 1, 1, 24, 0, {}, {}, {255, 0, 0, 0}}, 1, 1, {kBlue}},
      {"RLE8 with a run, absolute run, delta and end of line",
       // bottom row: 2 x red, then absolute [green, blue, red]; next row: delta
       // right 1, one blue, end of bitmap.
       {40, 5, 2, 8, 1, {}, palette, {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1}},
       5,
       2,
       {kClear, kBlue, kClear, kClear, kClear, kRed, kRed, kGreen, kBlue, kRed}},
      {"RLE4 alternating run and absolute run",
       {40, 5, 1, 4, 2, {}, palette, {2, 0x12, 0, 3, 0x13, 0x20, 0, 1}},
       5,
       1,
       {kRed, kGreen, kRed, kBlue, kGreen}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write("x.bmp", make_bmp(c.spec)));
    ASSERT_TRUE(picture) << c.what << ": " << picture.error();
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    EXPECT_EQ(pixels(*picture), c.expected) << c.what;
  }
}

TEST(DecodeBmp, RefusesBrokenFiles) {
  const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0};
  struct Case {
    const char* what;
    BmpSpec spec;
  };
  // Where 48 bytes are given they are exactly four padded rows of 4 x 24 bits, so those cases must
  // fail on their headers and not for lack of pixels. The first case needs 64 x 192 = 12,288 bytes
  // and has 100.
  const Case cases[] = {
      {"pixel rows missing", {40, 64, 64, 24, 0, {}, {}, Bytes(100, 0)}},
      {"RLE without end", {40, 4, 4, 8, 1, {}, palette, {2, 1}}},
      {"RLE8 declared on 4-bit", {40, 4, 4, 4, 1, {}, palette, {0, 1}}},
      {"zero width", {40, 0, 4, 24, 0, {}, {}, Bytes(48, 0)}},
      {"JPEG inside", {40, 4, 4, 24, 4, {}, {}, Bytes(48, 0)}},
      {"unknown header size", {20, 4, 4, 24, 0, {}, {}, Bytes(48, 0)}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write("x.bmp", make_bmp(c.spec)));
    ASSERT_FALSE(picture) << c.what;
    // rfind with position 0 matches only at the start, so this tests for the prefix and leaves the
    // rest of the reason open.
    EXPECT_EQ(picture.error().rfind("이미지 해석 실패: ", 0), 0u)
        << c.what << ": " << picture.error();
  }
}

}  // namespace
}  // namespace quillo::imaging
