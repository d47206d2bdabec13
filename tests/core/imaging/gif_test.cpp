/*
 * Builds small GIF files in memory, writes them to a temporary folder and checks what decode_gif,
 * probe_image and load_source make of them. Frame descriptions go through testing::encode_gif, and
 * decoded canvases are compared as one letter per pixel, so a whole expected picture fits in a
 * short string. The cases cover how frames are drawn over one another, the limits on size and
 * frame count, damaged files, and when a GIF loads as an animation or a still.
 */
#include <gtest/gtest.h>

#include "imaging/cache_folder.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/image_info.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::GifFrameSpec;
using testing::TempDir;

// Palette: 0 black, 1 red, 2 green, 3 blue.
const Bytes kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// One letter per canvas pixel, row by row: '.' transparent, K R G B opaque
// palette colours, Y for the local palette's yellow.
std::string letters(const Picture& p) {
  std::string out;
  // Pixels are four bytes, R, G, B, A. Any alpha other than 0 counts as opaque, so partial alpha
  // would go unnoticed here.
  for (std::size_t i = 0; i < p.data.size(); i += 4) {
    const std::uint8_t* o = &p.data[i];
    if (o[3] == 0) {
      out += '.';
      continue;
    }
    const std::uint32_t c = (std::uint32_t{o[0]} << 16) | (std::uint32_t{o[1]} << 8) | o[2];
    out += c == 0          ? 'K'
           : c == 0xFF0000 ? 'R'
           : c == 0x00FF00 ? 'G'
           : c == 0x0000FF ? 'B'
           : c == 0xFFFF00 ? 'Y'
                           : '?';
  }
  return out;
}

GifFrameSpec rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                  std::uint8_t index, int disposal = 0) {
  return {x, y, w, h, Bytes(static_cast<std::size_t>(w) * h, index), disposal};
}

std::vector<std::string> decode_letters(const Bytes& gif, std::uint32_t expected_frames) {
  TempDir dir;
  auto frames = decode_gif(dir.write("a.gif", gif));
  // A failed decode returns its error text as the sole element, so the caller's comparison fails
  // and prints the reason.
  if (!frames) return {frames.error()};
  EXPECT_EQ(frames->frames.size(), expected_frames);
  std::vector<std::string> out;
  for (const auto& f : frames->frames) out.push_back(letters(f.picture));
  return out;
}

TEST(DecodeGif, ComposesFramesWithEachDisposal) {
  struct Case {
    const char* what;
    std::vector<GifFrameSpec> frames;
    std::vector<std::string> canvases;  // 3 x 2 canvas per frame
  };
  // Drawn over a lone green pixel at (1, 1), the two gaps change nothing: the upper stays
  // transparent and the lower still shows green.
  GifFrameSpec holes = {0, 0, 3, 2, {1, 3, 1, 1, 3, 1}, 0, 3};  // index 3 transparent
  GifFrameSpec yellow = rect(2, 1, 1, 1, 0);
  yellow.local_palette = {255, 255, 0};
  // A frame's disposal shows only in the canvas after its own. In the background case RGGRRR first
  // loses its two green pixels, leaving R..RRR, and blue at (0, 1) then makes R..BRR.
  const Case cases[] = {
      {"none keeps", {rect(0, 0, 3, 2, 1), rect(1, 0, 1, 1, 2)}, {"RRRRRR", "RGRRRR"}},
      {"background clears its rectangle",
       {rect(0, 0, 3, 2, 1), rect(1, 0, 2, 1, 2, 2), rect(0, 1, 1, 1, 3)},
       {"RRRRRR", "RGGRRR", "R..BRR"}},
      {"previous restores",
       {rect(0, 0, 3, 2, 1), rect(0, 0, 3, 1, 2, 3), rect(2, 1, 1, 1, 3)},
       {"RRRRRR", "GGGRRR", "RRRRRB"}},
      {"canvas starts transparent, transparency shows below",
       {rect(1, 1, 1, 1, 2), holes},
       {"....G.", "R.RRGR"}},
      {"local palette", {rect(0, 0, 3, 2, 2), yellow}, {"GGGGGG", "GGGGGY"}},
      {"frame past the canvas is clipped",
       {rect(0, 0, 3, 2, 0), rect(2, 1, 5, 4, 3)},
       {"KKKKKK", "KKKKKB"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_letters(testing::encode_gif(3, 2, kPalette, c.frames), c.canvases.size()),
              c.canvases)
        << c.what;
  }
}

TEST(DecodeGif, InterlacedRowsLandInPlaceAndDelaysAreMilliseconds) {
  // Rows are listed as they should appear. Nine rows reach all four interlace passes: 0 and 8,
  // then 4, then 2 and 6, then the odd ones. The delay of 7 hundredths of a second becomes 70 ms.
  GifFrameSpec laced{0, 0, 1, 9, {0, 1, 2, 3, 0, 1, 2, 3, 0}, 0, -1, 7, true};
  TempDir dir;
  auto frames = decode_gif(dir.write("i.gif", testing::encode_gif(1, 9, kPalette, {laced})));
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->frames.size(), 1u);
  EXPECT_EQ(letters(frames->frames[0].picture), "KRGBKRGBK");
  EXPECT_EQ(frames->frames[0].delay_num, 70u);
  EXPECT_EQ(frames->frames[0].delay_den, 1u);
}

TEST(DecodeGif, MissingTrailerStillGivesTheFrames) {
  EXPECT_EQ(decode_letters(testing::encode_gif(1, 1, kPalette, {rect(0, 0, 1, 1, 1)}, false), 1),
            std::vector<std::string>{"R"});
}

TEST(DecodeGif, CanvasSideLimit) {
  struct Case {
    std::uint16_t w, h;
    const char* error;  // nullptr: decodes
  };
  // Each side is tried at 30000 and one past it. 12000 x 12000 passes that check but needs
  // 576,000,000 bytes at 4 per pixel, so the memory limit refuses it with a different text.
  const Case cases[] = {
      {30000, 10, nullptr},
      {10, 30000, nullptr},
      {30001, 10, "GIF 가 너무 큽니다: 가로와 세로는 30000픽셀까지만 열 수 있습니다"},
      {10, 30001, "GIF 가 너무 큽니다: 가로와 세로는 30000픽셀까지만 열 수 있습니다"},
      {12000, 12000, "프레임 분해 실패: 이미지가 너무 커서 메모리가 부족합니다"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto frames = decode_gif(
        dir.write("s.gif", testing::encode_gif(c.w, c.h, kPalette, {rect(0, 0, 1, 1, 1)})));
    if (c.error == nullptr) {
      ASSERT_TRUE(frames) << frames.error();
      EXPECT_EQ(frames->width, c.w);
      EXPECT_EQ(frames->frames.size(), 1u);
    } else {
      ASSERT_FALSE(frames) << c.w << "x" << c.h;
      EXPECT_EQ(frames.error(), c.error);
    }
  }
}

TEST(DecodeGif, FrameBudget) {
  // The budget is 1,073,741,824 bytes divided by one canvas at 4 bytes per pixel, rounded down:
  // 500 x 500 takes 1,000,000, giving 1073. A canvas larger than the whole budget still gets one
  // frame, and a zero side divides by 1 instead of 0.
  EXPECT_EQ(gif::frame_budget(500, 500), 1073u);
  EXPECT_EQ(gif::frame_budget(1000, 1000), 268u);
  EXPECT_EQ(gif::frame_budget(30000, 30000), 1u);
  EXPECT_EQ(gif::frame_budget(0, 7), 1'073'741'824u);
}

TEST(DecodeGif, HoldsExactlyTheBudgetOfFrames) {
  // 1,000 x 1,000 allows 268 frames. The probe counts frames without holding
  // them, so it shows the passing side cheaply; decode_gif shows the failing
  // side with every allowed frame held.
  TempDir dir;
  const std::string text = "GIF 장면이 너무 많습니다 (268장까지 열 수 있습니다).";
  for (std::size_t count : {268u, 269u}) {
    std::vector<GifFrameSpec> frames(count, rect(0, 0, 1, 1, 1));
    const auto path = dir.write("n.png.gif", testing::encode_gif(1000, 1000, kPalette, frames));
    const ImageInfo info = probe_image(path.string());
    if (count == 268) {
      EXPECT_FALSE(info.error) << *info.error;
      EXPECT_EQ(info.frame_count, 268u);
    } else {
      EXPECT_EQ(info.error, text);
      auto decoded = decode_gif(path);
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), text);
    }
    // Both rounds write the same path, so its cache folder is removed to keep a result for 268
    // frames from answering for 269.
    std::error_code ec;
    fs::remove_all(source_cache_folder(path.string()), ec);
  }
}

TEST(DecodeGif, FailureTexts) {
  const Bytes good =
      testing::encode_gif(4, 4, kPalette, {rect(0, 0, 4, 4, 1), rect(0, 0, 4, 4, 2)});
  struct Case {
    const char* what;
    Bytes file;
    const char* prefix;
  };
  // The first file is longer than the 13-byte GIF header, so its signature is what fails. Eight
  // bytes hold just the signature and the width. Losing the last 12 bytes leaves the header
  // readable, so the error comes from the frame stage.
  const Case cases[] = {
      {"not a gif", Bytes{'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "GIF 해석 실패: "},
      {"header cut", Bytes(good.begin(), good.begin() + 8), "GIF 해석 실패: "},
      {"frame data cut", Bytes(good.begin(), good.end() - 12), "프레임 분해 실패: "},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto frames = decode_gif(dir.write("f.gif", c.file));
    ASSERT_FALSE(frames) << c.what;
    EXPECT_EQ(frames.error().rfind(c.prefix, 0), 0u) << c.what << ": " << frames.error();
  }
  auto missing = decode_gif(dir.path() / "missing.gif");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("파일 정보 읽기 실패: ", 0), 0u) << missing.error();
}

TEST(LoadSource, OnlyGifNamesAnimate) {
  TempDir dir;
  const Bytes two = testing::encode_gif(2, 2, kPalette, {rect(0, 0, 2, 2, 1), rect(0, 0, 1, 1, 2)});
  const Bytes one = testing::encode_gif(2, 2, kPalette, {rect(0, 0, 2, 2, 3)});
  const auto anim = load_source(dir.write("ANIM.GIF", two).string());
  ASSERT_TRUE(std::holds_alternative<AnimatedSource>(anim));
  EXPECT_EQ(std::get<AnimatedSource>(anim).frames.size(), 2u);

  // The name decides, not the content: the same two-frame bytes under .png give only the first
  // frame, without the second one's green corner.
  const auto named_png = load_source(dir.write("anim.png", two).string());
  ASSERT_TRUE(std::holds_alternative<StillSource>(named_png));
  EXPECT_EQ(letters(std::get<StillSource>(named_png).picture), "RRRR");

  const auto single = load_source(dir.write("one.gif", one).string());
  ASSERT_TRUE(std::holds_alternative<StillSource>(single));
  EXPECT_EQ(letters(std::get<StillSource>(single).picture), "BBBB");

  // A broken .gif is not retried as a still.
  const auto broken =
      load_source(dir.write("x.gif", testing::encode_png({1, 1, 8, 2, false, {1, 2, 3}})).string());
  ASSERT_TRUE(std::holds_alternative<FailedSource>(broken));
  EXPECT_EQ(std::get<FailedSource>(broken).error.rfind("GIF 해석 실패: ", 0), 0u);
}

}  // namespace
}  // namespace quillo::imaging
