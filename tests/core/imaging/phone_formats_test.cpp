// HEIC, AVIF and TIFF input: the files phones and studios deliver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bridge/json.h"
#include "imaging/image_info.h"
#include "imaging/source.h"
#include "test_images.h"
#include "wide_images.h"

namespace quillo::imaging {
namespace {

using testing::Bytes;
using testing::TempDir;

// Reads the four corners as letters: top left, top right, bottom left, bottom right. An unturned
// quadrant picture gives "RGBW", and a quarter turn clockwise gives "BRWG". The points lie two
// pixels in from the edges, well away from the middle, where lossy coding can mix the colours.
// Both sides must be at least 3 pixels, as the subtraction is unsigned.
std::string corners_of(const Picture& p) {
  return {testing::quadrant_at(p, 2, 2), testing::quadrant_at(p, p.width - 3, 2),
          testing::quadrant_at(p, 2, p.height - 3),
          testing::quadrant_at(p, p.width - 3, p.height - 3)};
}

// Reads one sample of a 16-bit picture; channel * 2 is a byte offset. The copy avoids reading a
// byte buffer through a pointer of another type.
std::uint16_t sample16(const Picture& p, std::uint32_t x, std::uint32_t y, int channel) {
  std::uint16_t v;
  std::memcpy(&v, p.data.data() + (static_cast<std::size_t>(y) * p.width + x) * p.pixel_bytes() +
                      channel * 2,
              2);
  return v;
}

// For 8-bit pictures only, since it takes one byte per channel. The pointer leads into the
// picture's own buffer and is valid only as long as that is.
const std::uint8_t* pixel8(const Picture& p, std::uint32_t x, std::uint32_t y) {
  return p.data.data() + (static_cast<std::size_t>(y) * p.width + x) * p.channels;
}

TEST(HeifInput, TheFileOwnRotationIsAppliedOnceNeverTheExifOnTop) {
  QUILLO_NEEDS_HEIF();
  // Stored 64 x 32 quadrants R G / B W, shown turned a quarter clockwise,
  // and an EXIF block that says the same, as phones write both.
  TempDir dir;
  testing::HeifSpec spec;
  spec.orientation = 6;
  // If both turns were applied, the result would be a half turn: 64 x 32 again, with corners
  // "WBGR".
  spec.exif_tiff = testing::tiff_orientation(6);
  const auto path = dir.write("turned.heic", testing::encode_heif(testing::quadrants(64, 32), spec));
  auto picture = decode_still(path);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width, 32u);
  EXPECT_EQ(picture->height, 64u);
  EXPECT_EQ(corners_of(*picture), "BRWG");

  // The probe must report the turned size as well, not the stored one.
  const ImageInfo info = probe_image(path.string());
  EXPECT_FALSE(info.error) << *info.error;
  EXPECT_EQ(info.width, 32u);
  EXPECT_EQ(info.height, 64u);
}

TEST(HeifInput, AvifWithAlphaAndHeicWithTenBitSamples) {
  QUILLO_NEEDS_HEIF();
  TempDir dir;
  // Top half opaque, bottom half fully transparent.
  Picture rgba = testing::quadrants(64, 32, 4);
  // Byte 3 of each pixel is its alpha; the first one cleared is at (16 * 64 + 0) * 4 + 3 = 4099.
  for (std::uint32_t y = 16; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) rgba.data[(y * 64 + x) * 4 + 3] = 0;
  }
  testing::HeifSpec avif;
  avif.coding = testing::HeifCoding::Av1;
  auto picture = decode_still(dir.write("alpha.avif", testing::encode_heif(rgba, avif)));
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->channels, 4);
  // Colours are checked only in the opaque top half.
  EXPECT_EQ(testing::quadrant_at(*picture, 4, 4), 'R');
  EXPECT_EQ(testing::quadrant_at(*picture, 60, 4), 'G');
  // Row 4 is in the opaque half and row 28 in the transparent one. The margins leave room for
  // coding loss.
  EXPECT_GT(pixel8(*picture, 8, 4)[3], 250);
  EXPECT_LT(pixel8(*picture, 8, 28)[3], 5);

  // 10 significant bits come out as full-range 16-bit samples.
  Picture deep{64, 32, 3, SampleType::U16, {}};
  deep.data.resize(deep.row_bytes() * deep.height);
  // Views the byte buffer as 16-bit samples in the machine's own byte order. Its 64 * 32 * 3 =
  // 6144 samples are filled three at a time, one pixel per step.
  auto* samples = reinterpret_cast<std::uint16_t*>(deep.data.data());
  for (std::size_t i = 0; i < deep.data.size() / 2; i += 3) {
    // 1023 is the largest 10-bit value, so red is full, green about half and blue empty.
    samples[i] = 1023;
    samples[i + 1] = 512;
    samples[i + 2] = 0;
  }
  auto wide = decode_still(dir.write("deep.heic", testing::encode_heif(deep)));
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->sample, SampleType::U16);
  // Scaling by 65535 / 1023 turns 512 into about 32800. The tolerance of 600 is some nine 10-bit
  // steps, while samples left unscaled, at 1023 and 512, would miss by far.
  EXPECT_NEAR(sample16(*wide, 32, 16, 0), 65535, 600);
  EXPECT_NEAR(sample16(*wide, 32, 16, 1), 32800, 600);
  EXPECT_NEAR(sample16(*wide, 32, 16, 2), 0, 600);
}

TEST(TiffInput, LayoutsDecodeAsStored) {
  // 16-bit and alpha samples are kept exactly (lossless files); the
  // library's general reader takes the rest.
  struct Case {
    const char* what;
    std::uint8_t channels;
    bool deep;
    testing::TiffSpec spec;
  };
  // A TIFF colour map holds all 256 reds, then all greens, then all blues, as 16-bit values.
  std::vector<std::uint16_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 spreads 0..255 exactly over 0..65535, because 255 * 257 = 65535.
    palette[i] = static_cast<std::uint16_t>(i * 257);        // red ramp
    palette[256 + i] = static_cast<std::uint16_t>(65535);    // green full
    palette[512 + i] = 0;                                     // no blue
  }
  const Case cases[] = {
      {"16-bit RGB", 3, true, {}},
      {"16-bit RGB in tiles", 3, true, {.tiled = true}},
      {"8-bit RGBA, straight alpha", 4, false, {}},
      {"16-bit grey + alpha", 2, true, {}},
      {"8-bit grey", 1, false, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Picture stored{40, 20, c.channels, c.deep ? SampleType::U16 : SampleType::U8, {}};
    stored.data.resize(stored.row_bytes() * stored.height);
    for (std::size_t i = 0; i < stored.data.size(); ++i) {
      // A pattern that wraps at 256 and varies from byte to byte: 0, 7, 14 and so on, with 92 at i
      // = 13. Swapped sample bytes or misplaced tiles would change it. In the alpha layouts the
      // alpha varies too, so any multiplying of colour by alpha would show.
      stored.data[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    }
    auto picture = decode_still(dir.write("t.tif", testing::encode_tiff(stored, c.spec)));
    ASSERT_TRUE(picture) << c.what << ": " << picture.error();
    EXPECT_EQ(picture->channels, c.channels) << c.what;
    EXPECT_EQ(picture->sample, stored.sample) << c.what;
    // The comparison is exact, with no tolerance, since nothing may be lost on the way.
    EXPECT_TRUE(picture->data == stored.data) << c.what;
  }

  // Associated (premultiplied) alpha comes out straight.
  Picture premultiplied{2, 1, 4, SampleType::U8, {}};
  // Dividing by alpha gives 100 * 255 / 128 = 199.2, so 199, and 50 * 255 / 128 = 99.6, so 100:
  // the result is rounded, not cut off. The second pixel is opaque and must stay as it is.
  premultiplied.data = {100, 50, 0, 128, 7, 8, 9, 255};
  testing::TiffSpec associated;
  associated.premultiplied = true;
  auto straight = decode_still(dir.write("a.tif", testing::encode_tiff(premultiplied, associated)));
  ASSERT_TRUE(straight) << straight.error();
  EXPECT_EQ(std::vector<int>(straight->data.begin(), straight->data.end()),
            (std::vector<int>{199, 100, 0, 128, 7, 8, 9, 255}));

  // A palette picture through the general reader, as opaque RGBA.
  Picture indices{4, 1, 1, SampleType::U8, {}};
  indices.data = {0, 85, 170, 255};
  testing::TiffSpec with_palette;
  with_palette.palette = palette;
  auto coloured = decode_still(dir.write("p.tif", testing::encode_tiff(indices, with_palette)));
  ASSERT_TRUE(coloured) << coloured.error();
  ASSERT_EQ(coloured->channels, 4);
  // Index 170 has red 170 * 257 = 43690, or 0xAAAA, which is 0xAA in 8 bits, with full green and
  // no blue.
  EXPECT_EQ(testing::rgb_at(*coloured, 2, 0), 0xAAFF00u);
  EXPECT_EQ(pixel8(*coloured, 2, 0)[3], 255);

  // The Orientation tag is read once, with the EXIF reader's rules.
  testing::TiffSpec turned;
  turned.orientation = 6;
  auto upright =
      decode_still(dir.write("o.tif", testing::encode_tiff(testing::quadrants(32, 16), turned)));
  ASSERT_TRUE(upright) << upright.error();
  // Stored 32 x 16. Turning it twice would give a width of 32 again.
  EXPECT_EQ(upright->width, 16u);
  EXPECT_EQ(corners_of(*upright), "BRWG");
}

// The HEIF header box that states the picture's size.
void claim_size(Bytes& heif, std::uint32_t width, std::uint32_t height) {
  const char tag[] = "ispe";
  // The range ends at tag + 4 to leave out the string's closing null. Only the first such box is
  // changed.
  auto at = std::search(heif.begin(), heif.end(), tag, tag + 4);
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_NE(at, heif.end());
  const std::size_t i = static_cast<std::size_t>(at - heif.begin()) + 8;  // after version, flags
  for (int k = 0; k < 4; ++k) {
    // Both numbers are stored with the highest byte first: 100000 is 0x000186A0, written as 00 01
    // 86 A0. The height follows directly after the width.
    heif[i + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
    heif[i + 4 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
  }
}

TEST(WideFormats, DamagedAndOversizedFilesFailWithTheirText) {
  QUILLO_NEEDS_HEIF();
  const Picture small = testing::quadrants(64, 32);
  testing::HeifSpec av1;
  av1.coding = testing::HeifCoding::Av1;
  const Bytes heic = testing::encode_heif(small);
  const Bytes avif = testing::encode_heif(small, av1);
  const Bytes tiff = testing::encode_tiff(small);
  // Refused from the header, before any pixel is decoded: by the HEIF
  // library's own limit, and by the memory budget for the TIFF.
  Bytes huge_heic = heic;
  // Only the stated size changes; the coded data remains that of a 64 x 32 picture.
  claim_size(huge_heic, 100000, 100000);

  struct Case {
    const char* name;
    Bytes bytes;
    // The start of the expected message; the library's own wording may follow it.
    const char* text;
  };
  const Case cases[] = {
      // The HEIF description lies after the data, so the library misses a
      // box and says which; the TIFF directory, too, lies past the cut.
      {"cut.heic", testing::truncated(heic, 0.6),
       "이미지 해석 실패: 이미지 내용을 읽을 수 없습니다 ("},
      {"cut.avif", testing::truncated(avif, 0.6),
       "이미지 해석 실패: 이미지 내용을 읽을 수 없습니다 ("},
      {"cut.tif", testing::truncated(tiff, 0.6), "이미지 해석 실패: 파일 끝이 잘렸습니다"},
      {"huge.heic", huge_heic,
       "이미지 해석 실패: 이미지가 너무 큽니다 (Memory allocation error: Security limit exceeded: "
       "Image size 100000x100000 exceeds the maximum image size 32768x32768)"},
      {"huge.tif", testing::tiff_claiming(100000, 100000),
       "이미지 해석 실패: 이미지가 너무 커서 메모리가 부족합니다"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto result = decode_still(dir.write(c.name, c.bytes));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().rfind(c.text, 0), 0u) << c.name << ": " << result.error();
    EXPECT_GT(result.error().size(), std::strlen("이미지 해석 실패: ")) << c.name;
    std::printf("%s: %s\n", c.name, result.error().c_str());
  }
}

TEST(WideFormats, FormatComesFromTheContentNotTheName) {
  QUILLO_NEEDS_HEIF();
  TempDir dir;
  const Picture small = testing::quadrants(64, 32);
  // Each name carries the ending of another format, so choosing the decoder by name would pick the
  // wrong one.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
           {"really-heic.jpg", testing::encode_heif(small)},
           {"really-tiff.png", testing::encode_tiff(small)}}) {
    auto picture = decode_still(dir.write(name, bytes));
    ASSERT_TRUE(picture) << name << ": " << picture.error();
    EXPECT_EQ(corners_of(*picture), "RGBW") << name;
  }
}

// Runs the command-line program and returns what it prints to standard output; error output is
// thrown away. The arguments go through a shell, so callers put paths in single quotes. If the
// program prints nothing the result is empty, which the callers' parsing or searching then turns
// into a test failure.
std::string run(const std::string& arguments) {
  FILE* pipe = popen((std::string("'") + QUILLO_CLI + "' " + arguments + " 2>/dev/null").c_str(),
                     "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(WideFormatsCli, InfoAndExportReadTheNewFormats) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test at once, so nothing below it runs on Windows.
  GTEST_SKIP() << "the program is started through a POSIX shell, as in the command-line tests";
#endif
  QUILLO_NEEDS_HEIF();
  TempDir dir;
  testing::HeifSpec turned;
  turned.orientation = 6;
  testing::HeifSpec av1;
  av1.coding = testing::HeifCoding::Av1;
  const auto heic = dir.write("phone.HEIC", testing::encode_heif(testing::quadrants(64, 32), turned));
  const auto avif = dir.write("web.avif", testing::encode_heif(testing::quadrants(64, 32), av1));
  const auto tiff = dir.write("studio.tiff", testing::encode_tiff(testing::quadrants(40, 30)));

  const auto records = bridge::Json::parse(
      run("info '" + heic.string() + "' '" + avif.string() + "' '" + tiff.string() + "'"));
  ASSERT_EQ(records.size(), 3u);
  // In the order of the arguments. The HEIC is stored as 64 x 32 and reported turned, as 32 x 64.
  const std::pair<int, int> sizes[] = {{32, 64}, {64, 32}, {40, 30}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(records[i]["error"].is_null()) << records[i].dump();
    EXPECT_EQ(records[i]["width"], sizes[i].first) << records[i].dump();
    EXPECT_EQ(records[i]["height"], sizes[i].second) << records[i].dump();
  }

  // The test does not create this folder, so the export has to.
  const auto out = dir.path() / "out";
  // Photos first: the channel option takes every word after it.
  const std::string summary = run("export '" + heic.string() + "' '" + avif.string() + "' '" +
                                  tiff.string() + "' --out '" + out.string() +
                                  "' --naming suffix --channel S:20x20:png");
  EXPECT_NE(summary.find("3/3"), std::string::npos) << summary;
  // Each name is the source's name without its ending, then the channel name, then the channel's
  // own format: phone.HEIC becomes phone_S.png.
  for (const char* name : {"phone_S.png", "web_S.png", "studio_S.png"}) {
    auto written = decode_still(out / name);
    ASSERT_TRUE(written) << name << ": " << written.error();
    EXPECT_EQ(written->width, 20u) << name;
  }
}

}  // namespace
}  // namespace quillo::imaging
