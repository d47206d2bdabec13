/*
 * Runs still pictures through decode_still, decode_still_reduced and load_source, and checks
 * pixels, sizes and layouts, or the Korean reason for a refusal. Test helpers build the files in
 * memory, and the tests then cut, patch or retag the bytes before TempDir writes them out. Most
 * pictures come from quadrants, whose corners are red, green, blue and white, so a few samples
 * show how a picture was turned. The last tests follow errors to the text a seller reads, keeping
 * the sentence apart from a library's own words.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <variant>

#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

using testing::Bytes;
using testing::TempDir;

// Success comes back as a word of its own, so a file that should have been refused shows up as a
// plain text mismatch.
std::string decode_error(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  auto result = decode_still(dir.write(name, bytes));
  return result ? std::string("decoded") : result.error();
}

TEST(DecodeStill, OrientationTurnsPixelsUpright) {
  // Stored 32 x 16 quadrants R G / B W; the expected upright corners
  // (top-left, top-right, bottom-left, bottom-right) per orientation.
  struct Case {
    int orientation;
    std::uint32_t w, h;
    const char* corners;
  };
  // Orientations 5 to 8 swap the sides. For 6 the stored picture turns a quarter clockwise: the
  // stored bottom-left B becomes the top-left corner and the stored top-left R the top-right,
  // giving BRWG.
  const Case cases[] = {
      {1, 32, 16, "RGBW"}, {2, 32, 16, "GRWB"}, {3, 32, 16, "WBGR"}, {4, 32, 16, "BWRG"},
      {5, 16, 32, "RBGW"}, {6, 16, 32, "BRWG"}, {7, 16, 32, "WGBR"}, {8, 16, 32, "GWRB"},
  };
  TempDir dir;
  const Bytes jpeg = testing::encode_jpeg(testing::quadrants(32, 16));
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write(
        "o.jpg", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(c.orientation))));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, c.w) << c.orientation;
    EXPECT_EQ(picture->height, c.h) << c.orientation;
    // Samples sit two pixels in from the edges, far from the borders between quadrants, where JPEG
    // coding blurs the colours.
    const std::string corners = {testing::quadrant_at(*picture, 2, 2),
                                 testing::quadrant_at(*picture, c.w - 3, 2),
                                 testing::quadrant_at(*picture, 2, c.h - 3),
                                 testing::quadrant_at(*picture, c.w - 3, c.h - 3)};
    EXPECT_EQ(corners, c.corners) << "orientation " << c.orientation;
  }
}

// A reduction r suffices when 1/r is at least the need, and it must divide both sides without
// remainder. For a need of 0.26 a quarter is too small, so r is 2; for 0.1 an eighth, 0.125, is
// enough. With 36 x 20 the same need stops at 4, because 36 does not divide by 8.
TEST(DecodeStillReduced, TakesTheLargestReductionThatDividesTheSidesAndStillSuffices) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    double need;
    std::uint32_t reduction;
  };
  // 8 is the ceiling: 64 and 48 also divide by 16, yet a need of 0 still gives 8. A need that is
  // not a number must fall back to the whole picture.
  const Case cases[] = {
      {"every pixel needed", 64, 48, 1.0, 1},
      {"exactly a half", 64, 48, 0.5, 2},
      {"a little over a quarter", 64, 48, 0.26, 2},
      {"an eighth", 64, 48, 0.1, 8},
      {"nothing drawn", 64, 48, 0.0, 8},
      {"no usable need", 64, 48, std::nan(""), 1},
      {"sides divide by 4 only", 36, 20, 0.1, 4},
      {"sides divide by 2 only", 30, 20, 0.1, 2},
      {"an odd side", 33, 20, 0.1, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir.write("r.jpg", testing::encode_jpeg(testing::quadrants(c.w, c.h)));
    auto still = decode_still_reduced(path, [&](std::uint32_t, std::uint32_t) { return c.need; });
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(still->reduction, c.reduction) << c.what;
    // Multiplying back gives the exact size only if no partial row or column was rounded.
    EXPECT_EQ(still->picture.width * still->reduction, c.w) << c.what;
    EXPECT_EQ(still->picture.height * still->reduction, c.h) << c.what;
  }

  // The need is asked with the upright size, and the reduced picture is
  // turned like a whole one.
  const Bytes turned = testing::with_jpeg_exif(testing::encode_jpeg(testing::quadrants(64, 32)),
                                               testing::tiff_orientation(6));
  // The file stores 64 x 32 and orientation 6 turns it, so the callback must see 32 x 64. A need
  // of 0.25 allows exactly a quarter, which gives 8 x 16.
  std::uint32_t asked_w = 0, asked_h = 0;
  auto upright =
      decode_still_reduced(dir.write("t.jpg", turned), [&](std::uint32_t w, std::uint32_t h) {
        asked_w = w, asked_h = h;
        return 0.25;
      });
  ASSERT_TRUE(upright) << upright.error();
  EXPECT_EQ(asked_w, 32u);
  EXPECT_EQ(asked_h, 64u);
  EXPECT_EQ(upright->reduction, 4u);
  ASSERT_EQ(upright->picture.width, 8u);
  ASSERT_EQ(upright->picture.height, 16u);
  const std::string corners = {
      testing::quadrant_at(upright->picture, 1, 1), testing::quadrant_at(upright->picture, 6, 1),
      testing::quadrant_at(upright->picture, 1, 14), testing::quadrant_at(upright->picture, 6, 14)};
  EXPECT_EQ(corners, "BRWG");

  // Other formats always decode whole.
  const Picture rgb = testing::quadrants(64, 48);
  // The same need of 0.1 would allow an eighth for a JPEG of this size; a PNG reports a reduction
  // of 1, and callers must scale by the reported value and not by the one they asked for.
  auto png = decode_still_reduced(
      dir.write("p.png", testing::encode_png(
                             {64, 48, 8, 2, false, Bytes(rgb.data.begin(), rgb.data.end())})),
      [](std::uint32_t, std::uint32_t) { return 0.1; });
  ASSERT_TRUE(png);
  EXPECT_EQ(png->reduction, 1u);
  EXPECT_EQ(png->picture.width, 64u);
}

TEST(DecodeStill, OrientationIsReadFromEveryContainerAndOnlyFromValidTags) {
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t width;  // 16 when turned, 32 when left alone
  };
  const Picture rgb = testing::quadrants(32, 16);
  const Bytes jpeg = testing::encode_jpeg(rgb);
  // Filled by position: the two empty lists are the palette and the transparency data, and the
  // orientation block comes last.
  testing::PngSpec png{32, 16,    8,
                       2,  false, Bytes(rgb.data.begin(), rgb.data.end()),
                       {}, {},    testing::tiff_orientation(6)};
  // The second argument of tiff_orientation is the TIFF field type: 1 BYTE, 3 SHORT, 4 LONG, 5
  // RATIONAL. A tag of the wrong type, a value outside 1 to 8 or a broken block must leave the
  // picture as stored and must not make the decode fail.
  const Case cases[] = {
      {"png eXIf", testing::encode_png(png), 16},
      {"webp EXIF", testing::encode_webp(rgb, true, testing::tiff_orientation(8)), 16},
      {"big-endian", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(6, 3, true)), 16},
      {"BYTE value", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(6, 1)), 16},
      {"LONG value", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(6, 4)), 16},
      {"RATIONAL type ignored", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(6, 5)), 32},
      {"value 9 ignored", testing::with_jpeg_exif(jpeg, testing::tiff_orientation(9)), 32},
      {"garbage block ignored", testing::with_jpeg_exif(jpeg, Bytes{'I', 'I', 42, 0, 1}), 32},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write("f", c.file));
    ASSERT_TRUE(picture) << c.what << ": " << picture.error();
    // The width alone tells the outcome, since orientations 6 and 8 both turn 32 x 16 into 16 x
    // 32.
    EXPECT_EQ(picture->width, c.width) << c.what;
  }
}

TEST(DecodeStill, JpegVariants) {
  TempDir dir;
  const Picture rgb = testing::quadrants(40, 24);
  Picture grey{8, 8, 1, SampleType::U8, PixelBuffer(64, 200)};
  // Inverted, 255 means no ink: no cyan, full magenta, full yellow and no black make red.
  const std::uint8_t red_inverted_cmyk[4] = {255, 0, 0, 255};
  struct Case {
    const char* what;
    Bytes file;
    std::uint8_t channels;
    char top_left;
  };
  const Case cases[] = {
      {"baseline", testing::encode_jpeg(rgb), 3, 'R'},
      {"progressive", testing::encode_jpeg(rgb, TJFLAG_PROGRESSIVE), 3, 'R'},
      {"ycck", testing::encode_cmyk_jpeg(16, 16, red_inverted_cmyk), 3, 'R'},
  };
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write("x.jpg", c.file));
    ASSERT_TRUE(picture) << c.what << ": " << picture.error();
    EXPECT_EQ(picture->channels, c.channels) << c.what;
    EXPECT_EQ(testing::quadrant_at(*picture, 1, 1), c.top_left) << c.what;
  }
  auto g = decode_still(dir.write("g.jpg", testing::encode_jpeg(grey)));
  ASSERT_TRUE(g) << g.error();
  // Grey stays at one channel and is not widened to RGB. The tolerance below allows for lossy
  // coding.
  EXPECT_EQ(g->channels, 1);
  EXPECT_NEAR(g->data[27], 200, 2);
}

TEST(DecodeStill, PngLayoutsAreKeptOrExpanded) {
  struct Case {
    const char* what;
    testing::PngSpec spec;
    std::uint8_t channels;
    SampleType sample;
    Bytes first_pixel;  // in the decoded layout, native byte order
  };
  // PNG stores 16-bit samples high byte first, while the decoded picture holds them in the
  // machine's own order. Copying the bytes of 0x1234 gives the right expectation on either kind of
  // machine: 34 12 on a little-endian one.
  std::uint16_t deep = 0x1234;
  Bytes deep_native(2);
  std::memcpy(deep_native.data(), &deep, 2);
  // The palette rows store indices 1, 0, so the first pixel is the second entry, 40 50 60, and
  // takes the second tRNS value, 0, as its alpha. A colour key equal to the pixel likewise adds an
  // alpha channel holding 0. The 1-bit sample 1 is stretched to 255.
  const Case cases[] = {
      {"grey", {2, 1, 8, 0, false, {7, 9}}, 1, SampleType::U8, {7}},
      {"grey 1-bit scaled", {8, 1, 1, 0, false, {0x80}}, 1, SampleType::U8, {255}},
      {"grey+alpha", {1, 1, 8, 4, false, {5, 6}}, 2, SampleType::U8, {5, 6}},
      {"rgb", {1, 1, 8, 2, false, {1, 2, 3}}, 3, SampleType::U8, {1, 2, 3}},
      {"rgba", {1, 1, 8, 6, false, {1, 2, 3, 4}}, 4, SampleType::U8, {1, 2, 3, 4}},
      {"palette",
       {2, 1, 8, 3, false, {1, 0}, {10, 20, 30, 40, 50, 60}},
       3,
       SampleType::U8,
       {40, 50, 60}},
      {"palette tRNS",
       {2, 1, 8, 3, false, {1, 0}, {10, 20, 30, 40, 50, 60}, {255, 0}},
       4,
       SampleType::U8,
       {40, 50, 60, 0}},
      {"rgb colour key",
       {1, 1, 8, 2, false, {1, 2, 3}, {}, {1, 2, 3}},
       4,
       SampleType::U8,
       {1, 2, 3, 0}},
      {"grey 16-bit big-endian in file",
       {1, 1, 16, 0, false, {0x12, 0x34}},
       1,
       SampleType::U16,
       deep_native},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto picture = decode_still(dir.write("p.png", testing::encode_png(c.spec)));
    ASSERT_TRUE(picture) << c.what << ": " << picture.error();
    EXPECT_EQ(picture->channels, c.channels) << c.what;
    EXPECT_EQ(picture->sample, c.sample) << c.what;
    const Bytes first(picture->data.begin(),
                      picture->data.begin() + static_cast<std::ptrdiff_t>(picture->pixel_bytes()));
    EXPECT_EQ(first, c.first_pixel) << c.what;
  }
}

TEST(DecodeStill, InterlacedPngMatchesPlain) {
  // Neither side is a multiple of 8, the size of the interlacing pattern, so several passes end in
  // incomplete tiles. Both files are compared with the original pixels, so a mistake common to
  // both paths would still show.
  const Picture rgb = testing::quadrants(19, 13);
  TempDir dir;
  auto plain = decode_still(dir.write(
      "a.png",
      testing::encode_png({19, 13, 8, 2, false, Bytes(rgb.data.begin(), rgb.data.end())})));
  auto laced = decode_still(dir.write(
      "b.png", testing::encode_png({19, 13, 8, 2, true, Bytes(rgb.data.begin(), rgb.data.end())})));
  ASSERT_TRUE(plain && laced);
  EXPECT_EQ(laced->data, rgb.data);
  EXPECT_EQ(plain->data, rgb.data);
}

TEST(DecodeStill, WebpVariants) {
  TempDir dir;
  const Picture rgb = testing::quadrants(20, 20);
  Picture rgba = testing::quadrants(20, 20, 4);
  rgba.data[3] = 0;  // one transparent pixel
  auto lossy = decode_still(dir.write("a.webp", testing::encode_webp(rgb, false)));
  ASSERT_TRUE(lossy) << lossy.error();
  EXPECT_EQ(lossy->channels, 3);
  EXPECT_EQ(testing::quadrant_at(*lossy, 17, 17), 'W');
  auto lossless = decode_still(dir.write("b.webp", testing::encode_webp(rgba, true)));
  ASSERT_TRUE(lossless) << lossless.error();
  EXPECT_EQ(lossless->channels, 4);
  EXPECT_EQ(lossless->data[3], 0);
  // The first pixel is left out because a lossless WebP encoder may change the colour beneath full
  // transparency; its alpha was checked above.
  EXPECT_EQ(std::vector(lossless->data.begin() + 4, lossless->data.end()),
            std::vector(rgba.data.begin() + 4, rgba.data.end()));
  Picture second = testing::quadrants(20, 20, 4);
  // The second frame differs in green, so the comparison below proves that a still decode of an
  // animation returns the first frame.
  for (std::size_t i = 0; i < second.data.size(); i += 4) second.data[i + 1] = 0x80;
  auto anim = decode_still(
      dir.write("c.webp", testing::encode_animated_webp({testing::quadrants(20, 20, 4), second})));
  ASSERT_TRUE(anim) << anim.error();
  EXPECT_EQ(anim->data, testing::quadrants(20, 20, 4).data);
}

TEST(DecodeStill, FormatComesFromContentNotName) {
  TempDir dir;
  const Bytes png = testing::encode_png({1, 1, 8, 2, false, {9, 8, 7}});
  auto as_jpg = decode_still(dir.write("photo.jpg", png));
  ASSERT_TRUE(as_jpg) << as_jpg.error();
  EXPECT_EQ(testing::rgb_at(*as_jpg, 0, 0), 0x090807u);
  EXPECT_EQ(decode_error(dir, "a.png", Bytes{'h', 'e', 'l', 'l', 'o'}),
            "이미지 해석 실패: 형식을 알 수 없는 파일입니다");
}

#ifndef _WIN32  // Windows has no endless device file
TEST(DecodeStill, EndlessDeviceIsNotReadForever) {
  // A device is refused before a byte is read, so it can neither block nor
  // fill memory.
  auto zero = decode_still("/dev/zero");
  ASSERT_FALSE(zero);
  // The prefix says that reading failed, not decoding, which sets this apart from the other
  // refusals here.
  EXPECT_EQ(zero.error(), "파일 읽기 실패: 일반 파일이 아닙니다");
}
#endif

// keep must not exceed the size of b, or the copy would run past its end.
Bytes truncated(const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + keep); }

// The seller's sentence after the prefix, and the library's own words, if
// any, in parentheses after it.
struct Reason {
  std::string sentence;
  std::string library;
};

// Splits at the first " (": "X (abc)" gives "X" and "abc)". The closing bracket stays on the
// library part, and the test below looks for it there.
Reason split_reason(const std::string& text) {
  const std::size_t open = text.find(" (");
  if (open == std::string::npos) return {text, ""};
  return {text.substr(0, open), text.substr(open + 2)};
}

// Compares ranges by hand because the bytes of Korean UTF-8 text can be negative as char, which
// isalpha does not accept.
bool has_ascii_letter(const std::string& text) {
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

// load_source reports failure as one alternative of its variant; whichever other alternative it
// returns counts as loaded.
std::string load_error(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  const SourceImage loaded = load_source(dir.write(name, bytes).string());
  const auto* failed = std::get_if<FailedSource>(&loaded);
  return failed != nullptr ? failed->error : std::string("loaded");
}

TEST(DecodeStill, DamagedFilesSayWhyInKorean) {
  const Picture rgb = testing::quadrants(64, 64);
  const Bytes jpeg = testing::encode_jpeg(rgb);
  const Bytes png =
      testing::encode_png({64, 64, 8, 2, false, Bytes(rgb.data.begin(), rgb.data.end())});
  const Bytes webp = testing::encode_webp(rgb, false);
  // Frames that differ, or the encoder keeps one still picture.
  Picture second_frame = testing::quadrants(20, 20, 4);
  // Flips the red byte of each pixel and leaves the alpha alone.
  for (std::size_t i = 0; i < second_frame.data.size(); i += 4) second_frame.data[i] ^= 0xFF;
  const Bytes animated_webp =
      testing::encode_animated_webp({testing::quadrants(20, 20, 4), second_frame});
  const Bytes gif = testing::encode_gif(4, 4, {0, 0, 0}, {{0, 0, 4, 4, Bytes(16, 0)}});
  Bytes bad_crc = png;
  // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk starts at 33 and its name
  // fills bytes 37 to 40. This turns the last letter of that name into a byte that is no letter.
  bad_crc[40] ^= 0xFF;
  // A 40-byte BMP header over 2 x 2 pixels of 24 bits, which start at 54.
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  const Bytes info = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  bmp.insert(bmp.end(), info.begin(), info.end());
  // Two rows of 6 bytes, each padded to 8, make 16. The header fields not given above stay zero,
  // which means no compression.
  bmp.resize(54 + 16, 0);
  Bytes bmp_no_width = bmp;
  // Byte 18 is the lowest byte of the width, which was 2. Byte 14, changed below, begins the
  // header's own size.
  bmp_no_width[18] = 0;
  Bytes bmp_odd_header = bmp;
  bmp_odd_header[14] = 20;
  Bytes webp_bad_bits = webp;
  // In a plain lossy WebP the first 30 bytes hold the container and chunk headers and the frame
  // header with the picture size. Leaving them whole means the damage is met only in the
  // compressed data.
  for (std::size_t i = 30; i < webp_bad_bits.size(); ++i) webp_bad_bits[i] = 0xFF;
  Bytes webp_bad_box = webp;
  webp_bad_box[12] = 'X';  // the first chunk's name

  const std::string still = "이미지 해석 실패: ";
  struct Case {
    const char* what;
    const char* name;
    Bytes file;
    std::string sentence;  // what the seller reads before any library words
  };
  // The name matters for GIFs: cut data called a.png gets the still-picture prefix, while a.gif
  // gets one prefix when its header cannot be read and another when splitting it into frames
  // fails. The BMP cut at 19 ends inside the width field, and the one cut at 60 keeps 6 of its 16
  // pixel bytes.
  const Case cases[] = {
      {"unknown bytes", "a.jpg", Bytes{'h', 'e', 'l', 'l', 'o'},
       still + "형식을 알 수 없는 파일입니다"},
      {"empty", "a.png", Bytes{}, still + "형식을 알 수 없는 파일입니다"},
      {"jpeg header only", "a.jpg", truncated(jpeg, 20), still + "파일 끝이 잘렸습니다"},
      {"jpeg half", "a.jpg", truncated(jpeg, jpeg.size() / 2), still + "파일 끝이 잘렸습니다"},
      {"png header only", "a.png", truncated(png, 30), still + "파일 끝이 잘렸습니다"},
      {"png half", "a.png", truncated(png, png.size() / 2), still + "파일 끝이 잘렸습니다"},
      {"png bad chunk name", "a.png", bad_crc, still + "이미지 내용을 읽을 수 없습니다"},
      {"webp half", "a.webp", truncated(webp, webp.size() / 2), still + "파일 끝이 잘렸습니다"},
      {"webp bad bits", "a.webp", webp_bad_bits, still + "파일이 손상되었습니다"},
      {"webp bad chunk", "a.webp", webp_bad_box, still + "파일이 손상되었습니다"},
      {"animated webp half", "a.webp", truncated(animated_webp, animated_webp.size() / 2),
       still + "파일 끝이 잘렸습니다"},
      {"gif half as still", "a.png", truncated(gif, gif.size() / 2),
       still + "파일 끝이 잘렸습니다"},
      {"gif header only", "a.gif", truncated(gif, 8), "GIF 해석 실패: 파일 끝이 잘렸습니다"},
      {"gif frame cut", "a.gif", truncated(gif, gif.size() - 4),
       "프레임 분해 실패: 파일 끝이 잘렸습니다"},
      {"bmp header only", "a.bmp", truncated(bmp, 19), still + "파일 끝이 잘렸습니다"},
      {"bmp pixels cut", "a.bmp", truncated(bmp, 60), still + "파일 끝이 잘렸습니다"},
      {"bmp no width", "a.bmp", bmp_no_width, still + "파일이 손상되었습니다"},
      {"bmp odd header", "a.bmp", bmp_odd_header,
       still + "지원하지 않는 방식으로 저장된 이미지입니다"},
  };
  TempDir dir;
  // The undamaged BMP must load, otherwise its altered copies could be failing for some other
  // reason.
  ASSERT_EQ(load_error(dir, "whole.bmp", bmp), "loaded");
  for (const Case& c : cases) {
    const std::string error = load_error(dir, c.name, c.file);
    const Reason reason = split_reason(error);
    EXPECT_EQ(reason.sentence, c.sentence) << c.what << ": " << error;
    // Looks for letters only after the prefix, since a prefix may itself contain "GIF".
    const std::size_t after_prefix = reason.sentence.find(": ");
    ASSERT_NE(after_prefix, std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(has_ascii_letter(reason.sentence.substr(after_prefix))) << c.what << ": " << error;
    // Library words are optional, but empty brackets are not allowed: they would leave just ")",
    // of length 1.
    if (!reason.library.empty()) {
      EXPECT_EQ(reason.library.back(), ')') << c.what << ": " << error;
      EXPECT_GT(reason.library.size(), 1u) << c.what << ": " << error;
    }
  }
}

// Gigapixels claimed in a tiny file: refused before allocating.
TEST(DecodeStill, HugeClaimsAreRefusedCheaply) {
  const Bytes png = testing::png_claiming(100000, 100000);
  Bytes jpeg = testing::encode_jpeg(testing::quadrants(8, 8));
  // Starts after the two-byte start marker, and the bound keeps the writes up to i + 8 inside the
  // file.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: height, width at +5, +7
      jpeg[i + 5] = jpeg[i + 7] = 0xEA;            // 60,000: under the format's own cap
      jpeg[i + 6] = jpeg[i + 8] = 0x60;
      break;
    }
  }
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0, 40, 0, 0, 0};
  // A0 86 01 00 is 100,000 in little-endian order, for both sides. At 24 bits that claims 300,000
  // bytes a row and 30 GB in all.
  const std::uint8_t info[36] = {0xA0, 0x86, 0x01, 0, 0xA0, 0x86, 0x01, 0, 1, 0, 24, 0};
  bmp.insert(bmp.end(), info, info + 36);
  bmp.insert(bmp.end(), 4, 0);
  TempDir dir;
  for (const Bytes& file : {png, jpeg, bmp}) {
    const std::string error = decode_error(dir, "big", file);
    EXPECT_EQ(error.rfind("이미지 해석 실패: ", 0), 0u) << error;
    // The BMP's pixel offset, 58, is also its length, so it has no pixel data at all. The size
    // must still be the reason given, which means it is judged before missing data is noticed.
    EXPECT_EQ(error, "이미지 해석 실패: 이미지가 너무 커서 메모리가 부족합니다");
  }
}

}  // namespace
}  // namespace quillo::imaging
