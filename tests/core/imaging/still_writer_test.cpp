/*
 * Saves small generated pictures through save_still into a throwaway folder, then judges the
 * result from disk. Raw bytes answer which codec wrote the file, whether two encodes are identical
 * and whether the PNG chunks are well formed; decode_still gives pixels back for comparison with
 * the source. The PNG checksums are recomputed by a CRC written out here, so that check does not
 * lean on the codec. Failure cases set up paths that cannot be written and compare the start of
 * the error text.
 */
#include "imaging/codecs/still_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

Bytes read_file(const fs::path& p) {
  // Binary mode keeps line-ending bytes as they are on systems that translate text. A file that
  // fails to open yields empty Bytes.
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The size test comes first, so an empty or very short file answers false instead of being indexed
// past its end.
bool is_png(const Bytes& b) { return b.size() > 8 && b[0] == 0x89 && b[1] == 'P'; }
bool is_jpeg(const Bytes& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8; }

Picture uniform_rgba(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b, std::uint8_t a) {
  Picture p = make_rgba(w, h);
  // Steps by four bytes, so it relies on make_rgba giving 8-bit RGBA.
  for (std::size_t i = 0; i < p.data.size(); i += 4) {
    p.data[i] = r;
    p.data[i + 1] = g;
    p.data[i + 2] = b;
    p.data[i + 3] = a;
  }
  return p;
}

TEST(SaveStill, OnlyExactlyPngSelectsPng) {
  TempDir dir;
  const Picture picture = testing::quadrants(16, 16, 4);
  const std::pair<const char*, bool> cases[] = {{"png", true},   {"PNG", false},  {"jpg", false},
                                                {"jpeg", false}, {"webp", false}, {"", false}};
  for (const auto& [format, png] : cases) {
    // The same file is rewritten each round, so a PNG left over from the first case would fail the
    // JPEG check of the second.
    const fs::path out = dir.path() / "out.png";  // the extension never decides
    ASSERT_TRUE(save_still(picture, out, format, 90)) << format;
    const Bytes bytes = read_file(out);
    EXPECT_EQ(is_png(bytes), png) << format;
    EXPECT_EQ(is_jpeg(bytes), !png) << format;
  }
}

TEST(SaveStill, JpegQualityIsClampedToOneAndHundred) {
  TempDir dir;
  const Picture picture = testing::quadrants(64, 64, 4);
  auto encode = [&](std::uint8_t q) {
    // to_string widens q to int, so 255 gives "q255.jpg", and each quality gets its own file.
    const fs::path out = dir.path() / ("q" + std::to_string(q) + ".jpg");
    // EXPECT rather than ASSERT: a failing ASSERT returns void, which a lambda returning Bytes
    // cannot do.
    EXPECT_TRUE(save_still(picture, out, "jpg", q));
    return read_file(out);
  };
  EXPECT_EQ(encode(0), encode(1));
  EXPECT_EQ(encode(100), encode(255));
  // The two unequal pairs show that quality reaches the encoder; without them a writer that
  // ignored it would pass the equalities above.
  EXPECT_NE(encode(50), encode(100));
  EXPECT_NE(encode(1), encode(2));
}

TEST(SaveStill, AlphaIsFlattenedOntoWhiteForJpegAndKeptForPng) {
  struct Case {
    const char* what;
    Picture picture;
    int expected_red;  // after JPEG, from (c * a + (255 - a) * 255) / 255
  };
  // Half-covered black works out as (0 * 128 + 127 * 255) / 255 = 127; with alpha 0 only the white
  // term is left, 255, and with alpha 255 only the colour, 40.
  const Case cases[] = {
      {"transparent black", uniform_rgba(32, 32, 0, 0, 0, 0), 255},
      {"half-covered black", uniform_rgba(32, 32, 0, 0, 0, 128), 127},
      {"opaque", uniform_rgba(32, 32, 40, 40, 40, 255), 40},
  };
  TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(save_still(c.picture, dir.path() / "a.jpg", "jpg", 100));
    auto jpeg = decode_still(dir.path() / "a.jpg");
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->channels, 3);
    for (std::size_t i = 0; i < jpeg->data.size(); ++i) {
      // The pictures are uniform grey after flattening, so one expected value serves all three
      // channels; the margin of 1 allows for JPEG rounding.
      ASSERT_NEAR(jpeg->data[i], c.expected_red, 1) << c.what << " at " << i;
    }
    // Quality 0 here, together with the exact comparison below, shows that quality costs a PNG no
    // pixels.
    ASSERT_TRUE(save_still(c.picture, dir.path() / "a.png", "png", 0));
    auto png = decode_still(dir.path() / "a.png");
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->channels, 4) << c.what;
    EXPECT_EQ(png->data, c.picture.data) << c.what;
  }
}

TEST(SaveStill, PngKeepsTheLayoutAtEightBits) {
  Picture grey{3, 1, 1, SampleType::U8, {0, 128, 255}};
  // One RGB pixel of 16-bit samples takes 6 bytes. With each byte 0xFF a sample is 65535 in either
  // byte order, so the expected 8-bit result is 255 whatever the order.
  Picture deep{1, 1, 3, SampleType::U16, PixelBuffer(6, 0xFF)};
  TempDir dir;
  ASSERT_TRUE(save_still(grey, dir.path() / "g.png", "png", 0));
  auto g = decode_still(dir.path() / "g.png");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->channels, 1);
  EXPECT_EQ(g->data, grey.data);
  ASSERT_TRUE(save_still(deep, dir.path() / "d.png", "png", 0));
  auto d = decode_still(dir.path() / "d.png");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sample, SampleType::U8);
  EXPECT_EQ(testing::rgb_at(*d, 0, 0), 0xFFFFFFu);
}

// Row patterns that each favour a different row filter: noise, a copy of
// the row above, a ramp, and smooth two-way blends.
Picture mixed_rows(std::uint32_t w, std::uint32_t h, std::uint8_t channels) {
  Picture p{w, h, channels, SampleType::U8, {}};
  p.data.resize(static_cast<std::size_t>(w) * h * channels);
  // A fixed seed makes the same picture on each run; the multiplication wraps modulo 2^32, and the
  // top byte is taken because the low bits of such a generator repeat quickly.
  std::uint32_t seed = 12345;
  const auto noise = [&] {
    return static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  };
  const std::size_t row = static_cast<std::size_t>(w) * channels;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* r = p.data.data() + row * y;
    for (std::size_t i = 0; i < row; ++i) {
      // The pixel index, so the ramps give the channels of one pixel the same base value.
      const std::size_t x = i / channels;
      switch (y % 5) {
        case 0:
          r[i] = noise();
          break;
        case 1:
          r[i] = y > 0 ? r[i - row] : 0;
          break;
        case 2:
          r[i] = static_cast<std::uint8_t>(x * 3);
          break;
        case 3:
          r[i] = static_cast<std::uint8_t>((x * x) / 7 + y * 2 + (noise() & 3));
          break;
        default:
          // Mean of the byte above and the byte one pixel to the left, which counts as 0 in the
          // first pixel. The row above exists because y is at least 4 here. The largest sum, 255 +
          // 1, wraps to 0 in the cast.
          r[i] = static_cast<std::uint8_t>(
              (r[i - row] + (i >= channels ? r[i - channels] : 0)) / 2 + (noise() & 1));
      }
    }
  }
  return p;
}

// Bit-at-a-time CRC-32 as PNG uses it: reflected polynomial, with the register inverted at the
// start and at the end.
std::uint32_t reference_crc(const std::uint8_t* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Reads four bytes from at without a range check; the caller has to make sure they exist.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(SaveStill, PngRoundTripsEveryLayoutWithSoundChunks) {
  TempDir dir;
  for (std::uint8_t channels = 1; channels <= 4; ++channels) {
    // 41 rows run through the five row patterns eight times and one row more, and the odd width
    // keeps rows off round sizes.
    const Picture picture = mixed_rows(67, 41, channels);
    const fs::path out = dir.path() / ("m" + std::to_string(channels) + ".png");
    ASSERT_TRUE(save_still(picture, out, "png", 0));
    auto decoded = decode_still(out);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->channels, channels);
    EXPECT_TRUE(decoded->data == picture.data) << int(channels);

    // Every chunk, the last included, carries a correct checksum, and the
    // file ends right after IEND.
    const Bytes bytes = read_file(out);
    std::vector<std::string> types;
    // Chunks start after the 8-byte PNG signature.
    std::size_t at = 8;
    // 12 bytes is the smallest chunk: length, type and checksum of 4 each with no data. The bound
    // keeps be32 and the type within the file.
    while (at + 12 <= bytes.size()) {
      const std::uint32_t length = be32(bytes, at);
      // Must come before the checksum is computed, since a wrong length would send both reads past
      // the end.
      ASSERT_LE(at + 12 + length, bytes.size());
      types.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
      // The checksum covers type and data but not the length field, hence the start at at + 4 and
      // the 4 extra bytes.
      EXPECT_EQ(be32(bytes, at + 8 + length), reference_crc(bytes.data() + at + 4, length + 4))
          << types.back();
      at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size());
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
  }
}

TEST(SaveStill, CreatesFoldersAndReportsWhatCannotBeWritten) {
  TempDir dir;
  const Picture picture = testing::quadrants(8, 8, 4);
  EXPECT_TRUE(save_still(picture, dir.path() / "new" / "deeper" / "a.png", "png", 0));
  EXPECT_TRUE(fs::exists(dir.path() / "new" / "deeper" / "a.png"));

  // A plain file standing where a parent folder is needed makes folder creation fail, directly
  // below it or deeper.
  const fs::path blocker = dir.write("file", Bytes{1});
  // A folder already holding the output name lets the parent check pass and makes the file step
  // itself fail, where JPEG and PNG report different prefixes.
  fs::create_directories(dir.path() / "taken.jpg");
  struct Case {
    fs::path path;
    const char* format;
    const char* prefix;
  };
  std::vector<Case> cases = {
      {blocker / "a.png", "png", "폴더 생성 실패: "},
      {blocker / "sub" / "a.jpg", "jpg", "폴더 생성 실패: "},
      {dir.path() / "taken.jpg", "jpg", "파일 생성 실패: "},
      {dir.path() / "taken.jpg", "png", "PNG 저장 실패: "},
  };
  // Permission bits bind everyone but the superuser (and are this
  // system's; Windows keeps access lists instead).
#ifndef _WIN32
  const fs::path locked = dir.write("locked.jpg", Bytes{1});
  fs::permissions(locked, fs::perms::owner_read);
  if (::geteuid() != 0) {
    cases.push_back({locked, "jpg", "파일 생성 실패: "});
    cases.push_back({locked, "png", "PNG 저장 실패: "});
  }
#endif
  for (const Case& c : cases) {
    const auto result = save_still(picture, c.path, c.format, 90);
    ASSERT_FALSE(result) << c.path;
    // rfind with position 0 can match only at the very start, so this is a starts-with test; the
    // rest of the message is free to vary.
    EXPECT_EQ(result.error().rfind(c.prefix, 0), 0u) << result.error();
  }
}

}  // namespace
}  // namespace quillo::imaging
