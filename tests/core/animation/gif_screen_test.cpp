// GIF frames written as their change on the screen: whatever the sequence,
// a viewer composes exactly the frames that were given, with their delays,
// and a still area costs nothing after the first frame.
#include "animation/gif_screen.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "animation/animation_encoder.h"
#include "core/animation/animation_fixtures.h"
#include "core/animation/quantizer_fixtures.h"
#include "imaging/codecs/gif_reader.h"

namespace quillo::animation {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

// Both helpers and marks rely on this size: with 30 rows, the y * 8 used by the stripes peaks at
// 232 and still fits a byte.
constexpr std::uint32_t kW = 40, kH = 30;

using Frame = std::vector<std::uint8_t>;  // RGBA

// The buffer starts filled with 255, so alpha is already opaque and the loop sets just the three
// colour bytes.
Frame flat(Rgb c) {
  Frame f(std::size_t{kW} * kH * 4, 255);
  for (std::size_t i = 0; i < std::size_t{kW} * kH; ++i) {
    f[i * 4] = c.r;
    f[i * 4 + 1] = c.g;
    f[i * 4 + 2] = c.b;
  }
  return f;
}

// A few stripes: exact in any GIF, so every frame must read back as given.
Frame stripes(std::uint8_t shade) {
  Frame f = flat({0, 0, 0});
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      const std::size_t i = (std::size_t{y} * kW + x) * 4;
      // Bands four pixels wide cycle through 0, 100 and 200. With 30 row values in blue that makes
      // 3 x 30 = 90 colours, under the 256 a GIF palette can hold, so no colour has to be
      // approximated.
      f[i] = static_cast<std::uint8_t>((x / 4) % 3 * 100);
      f[i + 1] = shade;
      f[i + 2] = static_cast<std::uint8_t>(y * 8);
    }
  return f;
}

// Takes the frame by value, so the caller's base stays unmarked and can be reused. Nothing clips
// the 4x4 square: left may be at most kW - 4 = 36 and top at most kH - 4 = 26.
Frame with_mark(Frame f, std::uint32_t left, std::uint32_t top, Rgb c) {
  for (std::uint32_t y = top; y < top + 4; ++y)
    for (std::uint32_t x = left; x < left + 4; ++x) {
      const std::size_t i = (std::size_t{y} * kW + x) * 4;
      f[i] = c.r;
      f[i + 1] = c.g;
      f[i + 2] = c.b;
    }
  return f;
}

// Alpha plays no part: callers hand in opaque canvases.
Frame with_clear_alpha(Frame f) {
  // Alpha bytes sit at 3, 7, 11 and so on; a step of 8 clears those of pixels 0, 2, 4, which
  // leaves opaque and clear pixels side by side.
  for (std::size_t i = 3; i < f.size(); i += 8) f[i] = 0;
  return f;
}

std::vector<Rgb> rgb_of(const Frame& f) {
  std::vector<Rgb> out;
  for (std::size_t i = 0; i < f.size(); i += 4) out.push_back({f[i], f[i + 1], f[i + 2]});
  return out;
}

std::vector<Rgb> rgb_of(const imaging::Picture& p) {
  std::vector<Rgb> out;
  for (std::size_t i = 0; i < p.data.size(); i += 4)
    out.push_back({p.data[i], p.data[i + 1], p.data[i + 2]});
  return out;
}

class GifScreenTest : public testing::TempDirTest {};

// Returns void because the ASSERT macros leave the enclosing function with a plain return. Frames
// and delays are paired by index, so delays needs at least as many entries as frames.
void write_gif(const fs::path& out, const std::vector<Frame>& frames,
               const std::vector<std::uint32_t>& delays) {
  auto enc = AnimationEncoder::open(AnimationFormat::Gif, out, kW, kH, 0);
  ASSERT_TRUE(enc) << enc.error();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto added = enc->add_frame(frames[i], delays[i]);
    ASSERT_TRUE(added) << added.error();
  }
  ASSERT_TRUE(enc->finish());
}

// Gives the round trip a second reading beside testing::read_gif. On failure it records the error
// and returns an empty result, which then stops the caller at its frame count check.
imaging::gif::Composed read_with_our_reader(const fs::path& file) {
  const std::string bytes = testing::read_bytes(file);
  imaging::gif::MemoryInput input(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  auto composed = imaging::gif::read(input, {});
  EXPECT_TRUE(composed) << (composed ? "" : composed.error().detail);
  return composed ? std::move(*composed) : imaging::gif::Composed{};
}

TEST_F(GifScreenTest, EverySequenceComposesToTheFramesGiven) {
  const Frame base = stripes(60);
  // The cases cover the ways a frame can relate to the one before: nothing earlier, no change, a
  // small change, a full change, and two far corners whose common box is the whole screen.
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"the first frame alone", {base}},
      {"a still picture", {base, base, base}},
      {"one moving mark",
       {with_mark(base, 2, 2, {255, 0, 0}), with_mark(base, 10, 6, {255, 0, 0}),
        with_mark(base, 30, 20, {255, 0, 0}), base}},
      {"a frame identical to the one before",
       {base, with_mark(base, 5, 5, {0, 255, 0}), with_mark(base, 5, 5, {0, 255, 0}), base}},
      {"every frame changed whole", {stripes(10), stripes(90), flat({7, 8, 9}), stripes(10)}},
      {"alpha in the source", {base, with_clear_alpha(with_mark(base, 3, 3, {0, 0, 255}))}},
      {"a change at the corners only",
       {base, with_mark(with_mark(base, 0, 0, {9, 9, 9}), kW - 4, kH - 4, {9, 9, 9})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> delays;
    // Delays run 40, 50, 60 and so on. They differ so that a shifted or merged delay shows, and
    // they are multiples of 10 because a GIF stores hundredths of a second.
    for (std::size_t i = 0; i < c.frames.size(); ++i) delays.push_back(40 + 10 * std::uint32_t(i));
    const fs::path out = path("roundtrip.gif");
    write_gif(out, c.frames, delays);

    const testing::Decoded seen = testing::read_gif(out);
    // Counts come first because the loop below indexes by them, and because repeated frames must
    // not be merged into one.
    ASSERT_EQ(seen.frames.size(), c.frames.size());
    const imaging::gif::Composed ours = read_with_our_reader(out);
    ASSERT_EQ(ours.gif.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen.frames[i].pixels, rgb_of(c.frames[i]));
      EXPECT_EQ(seen.frames[i].delay_ms, static_cast<int>(delays[i]));
      EXPECT_EQ(rgb_of(ours.gif.frames[i].picture), rgb_of(c.frames[i]));
      // The reader gives the delay as a fraction whose quotient is in milliseconds.
      EXPECT_EQ(ours.gif.frames[i].delay_num / ours.gif.frames[i].delay_den, delays[i]);
    }
  }
}

TEST_F(GifScreenTest, AFrameCoversOnlyItsChange) {
  const Frame base = stripes(60);
  const fs::path out = path("mark.gif");
  write_gif(out,
            {with_mark(base, 2, 2, {255, 0, 0}), with_mark(base, 10, 6, {255, 0, 0}),
             with_mark(base, 10, 6, {255, 0, 0})},
            {50, 50, 50});
  int error = 0;
  // The file is opened with giflib directly, since the composed frames would hide the rectangle
  // that each image really covers.
  GifFileType* gif = DGifOpenFileName(out.string().c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  const GifImageDesc& first = gif->SavedImages[0].ImageDesc;
  EXPECT_EQ(first.Width * first.Height, static_cast<int>(kW * kH));
  // The mark left (2..5, 2..5) and arrived at (10..13, 6..9).
  const GifImageDesc& moved = gif->SavedImages[1].ImageDesc;
  EXPECT_EQ(moved.Left, 2);
  EXPECT_EQ(moved.Top, 2);
  // The box spans both the old and the new place of the mark: columns 2 to 13 make 12, rows 2 to 9
  // make 8.
  EXPECT_EQ(moved.Width, 12);
  EXPECT_EQ(moved.Height, 8);
  GraphicsControlBlock gcb{};
  ASSERT_EQ(DGifSavedExtensionToGCB(gif, 1, &gcb), GIF_OK);
  // Only 32 of the 96 pixels in that box changed. The other 64 need a transparent index to let the
  // picture beneath show through.
  EXPECT_NE(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
  // The canvas must stay as drawn, because the next frame is stored as a change against it.
  EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
  // Nothing changed: one transparent pixel keeps the frame and its delay.
  const GifImageDesc& same = gif->SavedImages[2].ImageDesc;
  EXPECT_EQ(same.Width * same.Height, 1);
  ASSERT_EQ(DGifSavedExtensionToGCB(gif, 2, &gcb), GIF_OK);
  EXPECT_EQ(gif->SavedImages[2].RasterBits[0], gcb.TransparentColor);
  DGifCloseFile(gif, &error);
}

TEST_F(GifScreenTest, AStillPhotoKeepsOneColourReductionAcrossFrames) {
  // Thousands of colours, so every frame is reduced and dithered; the mark
  // changes each frame's palette, but what stays still must not flicker.
  const auto photo = testing::rgb_to_rgba(testing::photo_rgb(kW, kH, 3));
  const Frame photo_frame(photo.begin(), photo.end());
  std::vector<Frame> frames;
  // The marks start at (4,4), (12,8), (20,12) and (28,16), so they never overlap and the last ends
  // at column 31 and row 19, inside the frame.
  for (std::uint32_t k = 0; k < 4; ++k)
    frames.push_back(with_mark(photo_frame, 4 + 8 * k, 4 + 4 * k, {250, 20, 200}));
  const fs::path out = path("still.gif");
  write_gif(out, frames, {100, 100, 100, 100});
  const testing::Decoded seen = testing::read_gif(out);
  ASSERT_EQ(seen.frames.size(), frames.size());
  // Covers the marks of all four frames, not just the current one, since a pixel under any of them
  // is changed in some frame. For example (13,9) lies in the mark of k = 1.
  const auto inside_a_mark = [](std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t k = 0; k < 4; ++k)
      if (x >= 4 + 8 * k && x < 8 + 8 * k && y >= 4 + 4 * k && y < 8 + 4 * k) return true;
    return false;
  };
  for (std::size_t i = 1; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) {
        if (!inside_a_mark(x, y)) {
          // Frame 0 is the reference, and the match is exact: a dithered pixel may differ from the
          // photo, but it must differ in the same way in each frame.
          ASSERT_EQ(seen.at(i, x, y), seen.at(0, x, y)) << x << "," << y;
        }
      }
    }
    std::vector<std::uint8_t> shown, given;
    for (std::size_t p = 0; p < seen.frames[i].pixels.size(); ++p) {
      const Rgb c = seen.frames[i].pixels[p];
      shown.insert(shown.end(), {c.r, c.g, c.b});
      given.insert(given.end(), {frames[i][p * 4], frames[i][p * 4 + 1], frames[i][p * 4 + 2]});
    }
    // Stillness alone would also pass for a badly wrong picture, so the shown colours must stay
    // close to the given ones on average.
    EXPECT_LT(testing::mean_abs_error(shown, given), 5.0);
  }
}

}  // namespace
}  // namespace quillo::animation
