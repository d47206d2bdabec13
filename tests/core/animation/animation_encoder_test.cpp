/*
 * Drives AnimationEncoder through open, add_frame and finish for GIF and WebP, then checks the
 * written file with giflib and libwebp's decoder or byte by byte. The fixture gives each test a
 * folder of its own. Frames are built as packed RGB, widened to RGBA for the encoder and, where
 * the picture matters, turned back into RGB for the comparison. The failure tests pin the error
 * prefixes and what each format leaves on disk when the encoder is dropped before finish.
 */
#include "animation/animation_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/demux.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/gif_writer.h"
#include "animation/webp_writer.h"
#include "core/animation/animation_fixtures.h"
#include "core/animation/quantizer_fixtures.h"

namespace quillo::animation {
namespace {

namespace fs = std::filesystem;
using testing::mean_abs_error;
using testing::photo_rgb;
using testing::rgb_to_rgba;

// SizeLimitsPerFormat compares the whole message, so both texts must match the encoder's to the
// byte. The limits are the largest 16-bit and 14-bit values.
constexpr const char* kGifTooLarge = "GIF 규격상 65,535px 를 넘는 크기는 저장할 수 없습니다.";
constexpr const char* kWebPTooLarge = "WebP 규격상 16,383px 를 넘는 크기는 저장할 수 없습니다.";

class AnimationEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep runs at the same time apart. The remove_all below
    // clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("quillo-animenc-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that cannot be opened reads as an empty vector, not as an error.
  static std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// A frame of a few flat colours in stripes, exact in any GIF.
std::vector<std::uint8_t> striped_rgb(std::uint32_t w, std::uint32_t h, std::uint8_t shade) {
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t{y} * w + x) * 3;
      // k runs from 0 to 4 in stripes three pixels wide that shift by one stripe per row, so a
      // frame holds at most five colours. At k = 4 the red is 200 and the blue 255 - 160 = 95, so
      // neither wraps.
      const std::uint8_t k = static_cast<std::uint8_t>((x / 3 + y) % 5);
      rgb[i] = static_cast<std::uint8_t>(k * 50);
      rgb[i + 1] = shade;
      rgb[i + 2] = static_cast<std::uint8_t>(255 - k * 40);
    }
  return rgb;
}

// Packs one frame as read_gif composed it, over the frames before it, so it can be compared with
// the source RGB even when the file stores only the changed part.
std::vector<std::uint8_t> composed_rgb(const testing::Decoded& gif, std::size_t frame) {
  std::vector<std::uint8_t> out;
  for (const testing::Rgb& c : gif.frames.at(frame).pixels) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

// Opens a GIF and reads all of it into memory; gif is null if either step failed, so test it
// before use. The images, colour maps and extension blocks reached through gif live only as long
// as this object.
struct GifFile {
  GifFileType* gif = nullptr;
  explicit GifFile(const fs::path& p) {
    int error = 0;
    gif = DGifOpenFileName(p.string().c_str(), &error);
    // A handle that opened but could not be read is closed here and set to null, so the destructor
    // does not close it a second time.
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~GifFile() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
};

// Half a hundredth rounds up: 24 ms gives 2 and 25 ms gives 3. Results below 2 rise to 2 and
// results above the 16-bit field stop at 65535. The last case is the largest 32-bit input, where
// adding 5 before dividing would wrap and come out tiny.
TEST(GifDelay, RoundsToHundredthsWithinTheField) {
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {
      {0, 2},          {14, 2},         {20, 2},         {24, 2},
      {25, 3},         {100, 10},       {1000, 100},     {655344, 65534},
      {655345, 65535}, {655354, 65535}, {655355, 65535}, {4294967295u, 65535}};
  for (const auto& [ms, hundredths] : cases) EXPECT_EQ(gif_delay_hundredths(ms), hundredths) << ms;
}

TEST(WebPQuality, ClampsIntoOneToHundred) {
  const std::pair<std::uint8_t, float> cases[] = {{0, 1},     {1, 1},     {50, 50},   {85, 85},
                                                  {100, 100}, {101, 100}, {200, 100}, {255, 100}};
  // The int in the message is needed because a uint8_t would be printed as a character.
  for (const auto& [in, out] : cases) EXPECT_EQ(webp_quality(in), out) << int{in};
}

// Both sides have two different non-zero bytes, so a swapped byte order or a lost high byte shows
// in the comparison.
TEST_F(AnimationEncoderTest, GifWithoutFramesIsHeaderLoopAndTrailer) {
  const fs::path out = dir_ / "empty.gif";
  auto enc = AnimationEncoder::open(AnimationFormat::Gif, out, 300, 0x0102, 85);
  ASSERT_TRUE(enc) << enc.error();
  ASSERT_TRUE(enc->finish());
  const std::vector<std::uint8_t> expected = {
      'G',  'I',  'F', '8', '9', 'a', 0x2C, 0x01, 0x02, 0x01,  // 300 x 258, little-endian
      0x77, 0,    0,  // no global colour table; 8-bit colour resolution
      0x21, 0xFF, 11,  'N', 'E', 'T', 'S',  'C',  'A',  'P',
      'E',  '2',  '.', '0', 3,   1,   0,    0,    0,  // loop count 0: forever
      0x3B};
  EXPECT_EQ(read_bytes(out), expected);
}

TEST_F(AnimationEncoderTest, GifFramesReadBackWithTheirOwnPalettes) {
  const std::uint32_t w = 48, h = 40;
  // Neither nested folder exists yet, so open has to create both.
  const fs::path out = dir_ / "nested" / "folder" / "anim.gif";
  // The striped frames fit a small palette and must come back exactly. The photo between them has
  // more colours, so it only has to stay under a mean error of 5.
  const std::vector<std::vector<std::uint8_t>> frames = {striped_rgb(w, h, 10), photo_rgb(w, h, 2),
                                                         striped_rgb(w, h, 200)};
  const std::uint32_t delays[] = {20, 25, 1000};
  const int hundredths[] = {2, 3, 100};
  {
    auto enc = AnimationEncoder::open(AnimationFormat::Gif, out, w, h, 0);
    ASSERT_TRUE(enc) << enc.error();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      auto added = enc->add_frame(rgb_to_rgba(frames[i]), delays[i]);
      ASSERT_TRUE(added) << added.error();
    }
    ASSERT_TRUE(enc->finish());
  }
  GifFile file(out);
  ASSERT_NE(file.gif, nullptr);
  ASSERT_EQ(file.gif->ImageCount, 3);
  EXPECT_EQ(file.gif->SWidth, static_cast<int>(w));
  EXPECT_EQ(file.gif->SHeight, static_cast<int>(h));
  // Without a global colour table each frame has to bring its own, which the loop below checks.
  EXPECT_EQ(file.gif->SColorMap, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SavedImage& image = file.gif->SavedImages[i];
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(file.gif, i, &gcb), GIF_OK);
    // Each frame must stay on screen, because the next one may cover only a part of the canvas and
    // relies on what lies beneath.
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(gcb.DelayTime, hundredths[i]);
    EXPECT_FALSE(gcb.UserInputFlag);
    EXPECT_FALSE(image.ImageDesc.Interlace);
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    EXPECT_LE(image.ImageDesc.ColorMap->ColorCount, 256);
  }
  // The first frame covers the canvas; the others only what they change.
  const GifImageDesc& head_desc = file.gif->SavedImages[0].ImageDesc;
  EXPECT_EQ(head_desc.Left, 0);
  EXPECT_EQ(head_desc.Top, 0);
  EXPECT_EQ(head_desc.Width, static_cast<int>(w));
  EXPECT_EQ(head_desc.Height, static_cast<int>(h));
  const testing::Decoded seen = testing::read_gif(out);
  ASSERT_EQ(seen.frames.size(), 3u);
  // Composed pictures are compared, not the stored rasters, since a later frame's raster may be
  // smaller than the canvas.
  EXPECT_EQ(composed_rgb(seen, 0), frames[0]);
  EXPECT_EQ(composed_rgb(seen, 2), frames[2]);
  EXPECT_LT(mean_abs_error(composed_rgb(seen, 1), frames[1]), 5.0);
  // The busy frame got a palette of its own, not the one before it.
  const ColorMapObject* first = file.gif->SavedImages[0].ImageDesc.ColorMap;
  const ColorMapObject* second = file.gif->SavedImages[1].ImageDesc.ColorMap;
  EXPECT_GT(second->ColorCount, first->ColorCount);
  // The looping block rides in front of the first frame.
  bool loops_forever = false;
  const SavedImage& head = file.gif->SavedImages[0];
  // giflib keeps the 11-byte identifier and the data after it as separate blocks, so each block is
  // looked at together with its successor and the loop stops one short of the end. The data 1, 0,
  // 0 is the sub-block id and a 16-bit loop count of zero.
  for (int k = 0; k + 1 < head.ExtensionBlockCount; ++k) {
    const ExtensionBlock& b = head.ExtensionBlocks[k];
    const ExtensionBlock& sub = head.ExtensionBlocks[k + 1];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
        std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
      loops_forever =
          sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
  }
  EXPECT_TRUE(loops_forever);
}

TEST_F(AnimationEncoderTest, GifBytesRepeatForTheSameFrames) {
  const auto rgba = rgb_to_rgba(photo_rgb(64, 32, 9));
  std::vector<std::uint8_t> runs[2];
  for (auto& bytes : runs) {
    const fs::path out = dir_ / "same.gif";
    auto enc = AnimationEncoder::open(AnimationFormat::Gif, out, 64, 32, 0);
    ASSERT_TRUE(enc);
    ASSERT_TRUE(enc->add_frame(rgba, 40));
    ASSERT_TRUE(enc->finish());
    // Read inside the loop, because the next run writes over the same path.
    bytes = read_bytes(out);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(AnimationEncoderTest, DroppedGifKeepsFramesSoFarAndReplacedTheOldFile) {
  const fs::path out = dir_ / "partial.gif";
  // The old file is much longer than the new GIF, so leftover contents would show in the size and
  // in the last byte checked below.
  std::ofstream(out) << std::string(50000, 'x');
  {
    auto enc = AnimationEncoder::open(AnimationFormat::Gif, out, 20, 10, 0);
    ASSERT_TRUE(enc);
    ASSERT_TRUE(enc->add_frame(rgb_to_rgba(striped_rgb(20, 10, 1)), 100));
    ASSERT_TRUE(enc->add_frame(rgb_to_rgba(striped_rgb(20, 10, 2)), 100));
    // A frame of the wrong size fails; the caller then drops the encoder.
    auto bad = enc->add_frame(std::vector<std::uint8_t>(20 * 9 * 4, 0), 100);
    ASSERT_FALSE(bad);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // detail after it open.
    EXPECT_EQ(bad.error().rfind("GIF 인코딩 실패: ", 0), 0u) << bad.error();
  }
  const auto bytes = read_bytes(out);
  ASSERT_FALSE(bytes.empty());
  // 0x3B is the GIF trailer: dropping the encoder without finish still ends the file properly, so
  // both good frames can be read.
  EXPECT_EQ(bytes.back(), 0x3B);
  EXPECT_LT(bytes.size(), 50000u);
  GifFile file(out);
  ASSERT_NE(file.gif, nullptr);
  EXPECT_EQ(file.gif->ImageCount, 2);
  EXPECT_EQ(composed_rgb(testing::read_gif(out), 1), striped_rgb(20, 10, 2));
}

TEST_F(AnimationEncoderTest, SizeLimitsPerFormat) {
  struct Case {
    AnimationFormat format;
    std::uint32_t w, h;
    const char* error;  // nullptr: opens
  };
  const Case cases[] = {{AnimationFormat::Gif, 65535, 65535, nullptr},
                        {AnimationFormat::Gif, 65536, 1, kGifTooLarge},
                        {AnimationFormat::Gif, 1, 65536, kGifTooLarge},
                        {AnimationFormat::WebP, 16383, 1, nullptr},
                        {AnimationFormat::WebP, 1, 16383, nullptr},
                        {AnimationFormat::WebP, 16384, 1, kWebPTooLarge},
                        {AnimationFormat::WebP, 1, 16384, kWebPTooLarge}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const fs::path folder = dir_ / ("case" + std::to_string(n++));
    // Both formats use the same neutral extension; the format argument alone picks the encoder.
    const fs::path out = folder / "out.anim";
    auto enc = AnimationEncoder::open(c.format, out, c.w, c.h, 80);
    // The folder is new for each case and must exist even when open then refuses the size.
    EXPECT_TRUE(fs::is_directory(folder));
    if (c.error == nullptr) {
      ASSERT_TRUE(enc) << enc.error();
      // A GIF is on disk from open on; a WebP only after finish.
      EXPECT_EQ(fs::exists(out), c.format == AnimationFormat::Gif);
    } else {
      ASSERT_FALSE(enc);
      EXPECT_EQ(enc.error(), c.error);
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// A plain file stands where a folder is needed, and folders stand where the GIF and the WebP
// should go. The GIF fails in open, while the WebP opens and fails only in finish.
TEST_F(AnimationEncoderTest, OpenAndFinishFailuresCarryTheirPrefix) {
  std::ofstream(dir_ / "plain-file") << "x";
  fs::create_directories(dir_ / "a-folder.webp");
  fs::create_directories(dir_ / "a-folder.gif");
  auto folder =
      AnimationEncoder::open(AnimationFormat::Gif, dir_ / "plain-file" / "x.gif", 4, 4, 0);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().rfind("폴더 생성 실패: ", 0), 0u) << folder.error();

  auto gif = AnimationEncoder::open(AnimationFormat::Gif, dir_ / "a-folder.gif", 4, 4, 0);
  ASSERT_FALSE(gif);
  EXPECT_EQ(gif.error().rfind("파일 생성 실패: ", 0), 0u) << gif.error();

  auto webp = AnimationEncoder::open(AnimationFormat::WebP, dir_ / "a-folder.webp", 4, 4, 80);
  ASSERT_TRUE(webp);
  // A 4 x 4 canvas needs 16 pixels, so 15 are refused. The refusal does not spoil the encoder: the
  // full frame after it is accepted, and finish gets as far as saving.
  auto wrong = webp->add_frame(std::vector<std::uint8_t>(15 * 4, 0), 100);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().rfind("WebP 장면 추가 실패: ", 0), 0u) << wrong.error();
  ASSERT_TRUE(webp->add_frame(std::vector<std::uint8_t>(16 * 4, 255), 100));
  auto saved = webp->finish();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().rfind("파일 저장 실패: ", 0), 0u) << saved.error();
}

TEST_F(AnimationEncoderTest, WebPDecodesWithRunningTimestamps) {
  const std::uint32_t w = 64, h = 48;
  const fs::path out = dir_ / "anim.webp";
  std::ofstream(out) << "old contents";
  // Smooth frames: lossy WebP halves the chroma resolution, so hard colour
  // stripes would not come back close.
  const std::vector<std::vector<std::uint8_t>> frames = {photo_rgb(w, h, 1), photo_rgb(w, h, 7),
                                                         photo_rgb(w, h, 4)};
  const std::uint32_t delays[] = {40, 1000, 250};
  {
    auto enc = AnimationEncoder::open(AnimationFormat::WebP, out, w, h, 95);
    ASSERT_TRUE(enc) << enc.error();
    for (std::size_t i = 0; i < frames.size(); ++i)
      ASSERT_TRUE(enc->add_frame(rgb_to_rgba(frames[i]), delays[i]));
    auto done = enc->finish();
    ASSERT_TRUE(done) << done.error();
  }
  const auto bytes = read_bytes(out);
  // data only points into bytes, which therefore has to outlive the decoder.
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(dec, nullptr);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(dec, &info));
  EXPECT_EQ(info.canvas_width, w);
  EXPECT_EQ(info.canvas_height, h);
  EXPECT_EQ(info.frame_count, 3u);
  // A loop count of 0 means the animation repeats forever.
  EXPECT_EQ(info.loop_count, 0u);
  int end_ms = 0;
  for (std::size_t i = 0; WebPAnimDecoderHasMoreFrames(dec); ++i) {
    // Stops before delays and frames are indexed past their end if the file holds more frames than
    // were added.
    ASSERT_LT(i, frames.size());
    // The decoder owns this buffer and reuses it on the next call, so the pixels are copied out
    // within the same pass.
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(dec, &pixels, &timestamp));
    // The timestamp marks a frame's end, so the expected values are running sums: 40, 1040, 1290.
    end_ms += static_cast<int>(delays[i]);
    EXPECT_EQ(timestamp, end_ms) << i;
    std::vector<std::uint8_t> rgb;
    for (std::size_t p = 0; p < std::size_t{w} * h; ++p) {
      rgb.insert(rgb.end(), {pixels[p * 4], pixels[p * 4 + 1], pixels[p * 4 + 2]});
      ASSERT_EQ(pixels[p * 4 + 3], 255);
    }
    EXPECT_LT(mean_abs_error(rgb, frames[i]), 6.0) << i;
  }
  WebPAnimDecoderDelete(dec);
}

// The counterpart of the dropped GIF: here even an accepted frame is lost unless finish is called.
TEST_F(AnimationEncoderTest, DroppedWebPWritesNothing) {
  const fs::path out = dir_ / "sub" / "never.webp";
  {
    auto enc = AnimationEncoder::open(AnimationFormat::WebP, out, 16, 16, 0);
    ASSERT_TRUE(enc);
    ASSERT_TRUE(enc->add_frame(std::vector<std::uint8_t>(16 * 16 * 4, 128), 20));
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace quillo::animation
