// `animate` from a terminal: photo order, canvas size, refusal up front.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/animation/animation_fixtures.h"

namespace quillo::cli {
namespace {

namespace testing = animation::testing;
namespace fs = std::filesystem;
using testing::Rgb;

// Tests run the real program through the shell and read back the GIF it writes.
class AnimateCommand : public testing::TempDirTest {};

// The photos are passed as 10, 2, 1 and must come out as 1, 2, 10. Plain text order would put
// img10 before img2.
TEST_F(AnimateCommand, CommandLineBuildsPhotosInNaturalOrder) {
  const auto img2 = path("img2.png"), img10 = path("img10.png"), img1 = path("IMG1.png");
  testing::write_png(testing::solid(20, 10, {255, 0, 0}), img2);
  testing::write_png(testing::solid(20, 10, {0, 0, 255}), img10);
  testing::write_png(testing::solid(20, 10, {0, 255, 0}), img1);
  const auto out = path("cli.gif");
  // The quotes keep the shell from splitting paths at spaces.
  const std::string command = std::string(QUILLO_CLI) + " animate --out '" + out.string() +
                              "' --size 10x10 --delay 50 '" + img10.string() + "' '" +
                              img2.string() + "' '" + img1.string() + "' 2>/dev/null >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const testing::Decoded gif = testing::read_gif(out);
  EXPECT_EQ(gif.width, 10);
  EXPECT_EQ(gif.height, 10);
  ASSERT_EQ(gif.frames.size(), 3u);
  // Green, red and blue stand for IMG1, img2 and img10, so a wrong order shows as a wrong colour.
  const Rgb want[] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gif.frames[i].delay_ms, 50);
    // 20 x 10 fitted into 10 x 10 is 10 x 5 from row 3 (2.5 rounded away from zero).
    EXPECT_EQ(gif.at(i, 5, 1), (Rgb{255, 255, 255})) << i;
    // Row 5 lies inside the photo, which covers rows 3 to 7, while row 1 above is the white
    // margin.
    EXPECT_TRUE(testing::near(gif.at(i, 5, 5), want[i])) << i;
  }
}

// The first photo is the first after sorting: tall is passed first, but a1.png is the wide one, so
// the canvas is 30 x 12.
TEST_F(AnimateCommand, CommandLineSizesFromTheFirstPhotoAndRefusesMissingOnesUpFront) {
  const auto wide = path("a1.png"), tall = path("a2.png");
  testing::write_png(testing::solid(30, 12, {255, 0, 0}), wide);
  testing::write_png(testing::solid(12, 30, {0, 0, 255}), tall);
  auto run = [&](const fs::path& out, const std::vector<fs::path>& files) {
    std::string command = std::string(QUILLO_CLI) + " animate --out '" + out.string() + "'";
    for (const fs::path& f : files) command += " '" + f.string() + "'";
    return std::system((command + " 2>/dev/null >/dev/null").c_str());
  };

  const auto out = path("auto.gif");
  ASSERT_EQ(run(out, {tall, wide}), 0);
  const testing::Decoded gif = testing::read_gif(out);
  EXPECT_EQ(gif.width, 30);
  EXPECT_EQ(gif.height, 12);
  ASSERT_EQ(gif.frames.size(), 2u);
  // No --delay was given, so this is the default.
  EXPECT_EQ(gif.frames[0].delay_ms, 1000);
  EXPECT_TRUE(testing::near(gif.at(0, 15, 6), {255, 0, 0}));
  // The 12 x 30 photo shrinks by 0.4 to about 5 x 12, centred, so column 15 still falls on it.
  EXPECT_TRUE(testing::near(gif.at(1, 15, 6), {0, 0, 255}));

  const auto never = path("never.gif");
  // a3.png is never written. It stands between two good photos, and the run must fail without
  // leaving an output file behind.
  EXPECT_NE(run(never, {wide, path("a3.png"), tall}), 0);
  EXPECT_FALSE(fs::exists(never));
}

}  // namespace
}  // namespace quillo::cli
