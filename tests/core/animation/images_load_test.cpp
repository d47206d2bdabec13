/*
 * Checks how a list of photos becomes a sequence of scenes, each with its original path, its full
 * size and a reduced JPEG preview in the photo's own cache folder. The size rule is tested alone
 * through preview_size, then the tests write photos to a temporary folder and load them, either
 * directly or through bridge::dispatch for the JSON reply. Unreadable photos are listed apart from
 * the scenes, while an empty list fails the call. Expected preview paths are computed from the
 * photo after it has been written.
 */
#include "animation/images_load.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "bridge/command_table.h"
#include "core/animation/animation_fixtures.h"
#include "imaging/cache_folder.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"
#include "imaging/codecs/still_writer.h"

namespace quillo::animation {
namespace {

namespace fs = std::filesystem;
using testing::Rgb;

TEST(PreviewSize, LongerSideFittedTo1280) {
  struct Case {
    Size in, want;
  };
  // The longer side is brought down to 1280 and the other follows: 1000x5000 gives 1000 * 1280 /
  // 5000 = 256. Sizes already within the limit are not enlarged, and a side that would shrink to
  // nothing, such as 1 * 1280 / 3000, is held at 1.
  const Case cases[] = {
      {{1280, 720}, {1280, 720}},  {{2560, 1000}, {1280, 500}},  {{3000, 1}, {1280, 1}},
      {{1000, 5000}, {256, 1280}}, {{1281, 1281}, {1280, 1280}}, {{1, 1}, {1, 1}},
      {{4000, 3000}, {1280, 960}}, {{2561, 1}, {1280, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preview_size(c.in.width, c.in.height), c.want) << c.in.width << "x" << c.in.height;
  }
}

class ImagesLoadTest : public testing::TempDirTest {};

TEST_F(ImagesLoadTest, ScenesInOrderWithLargestSidesAndPreviews) {
  const auto wide = path("wide.png");
  const auto tall = path("tall.png");
  const auto line = path("line.png");
  testing::write_png(testing::solid(2560, 1000, {200, 10, 10}), wide);
  testing::write_png(testing::solid(30, 1400, {10, 200, 10}), tall);
  testing::write_png(testing::solid(3000, 1, {10, 10, 200}), line);

  bridge::NullEventSink events;
  // The order differs from the order of writing, so the scenes can be seen to follow the list, and
  // the reply's path to be its first entry.
  const std::vector<std::string> paths = {tall.string(), wide.string(), line.string()};
  const bridge::Reply reply = bridge::dispatch("images_load", {{"paths", paths}}, events);
  ASSERT_TRUE(reply) << reply.error();
  const bridge::Json& r = *reply;
  EXPECT_EQ(r["path"], tall.string());
  // Width and height are the largest of each side taken separately: 3000 comes from the line and
  // 1400 from the tall photo, so no single photo has this size.
  EXPECT_EQ(r["width"], 3000);
  EXPECT_EQ(r["height"], 1400);
  EXPECT_EQ(r["totalMs"], 3000);

  struct Want {
    std::uint32_t width, height, preview_width, preview_height;
    Rgb color;
  };
  const Want want[] = {
      {30, 1400, 27, 1280, {10, 200, 10}},
      {2560, 1000, 1280, 500, {200, 10, 10}},
      {3000, 1, 1280, 1, {10, 10, 200}},
  };
  ASSERT_EQ(r["frames"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const bridge::Json& f = r["frames"][i];
    EXPECT_EQ(f["index"], i);
    EXPECT_EQ(f["delayMs"], 1000);
    EXPECT_EQ(f["srcPath"], paths[i]);
    EXPECT_EQ(f["width"], want[i].width);
    EXPECT_EQ(f["height"], want[i].height);
    const fs::path preview = f["thumbPath"].get<std::string>();
    // The file name is the same for all photos; the folder keeps their previews apart.
    EXPECT_EQ(preview, imaging::source_cache_folder(paths[i]) / "preview.jpg");
    auto decoded = imaging::decode_still(preview);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->width, want[i].preview_width) << i;
    EXPECT_EQ(decoded->height, want[i].preview_height) << i;
    const imaging::Picture rgba = imaging::to_rgba8(*decoded);
    // Offset of the middle pixel in the RGBA bytes. For 27x1280 that is row 640, column 13: (640 *
    // 27 + 13) * 4 = 69172.
    const std::size_t mid =
        (std::size_t(decoded->height / 2) * decoded->width + decoded->width / 2) * 4;
    // JPEG is lossy, so the colour is compared with a tolerance.
    EXPECT_TRUE(
        testing::near({rgba.data[mid], rgba.data[mid + 1], rgba.data[mid + 2]}, want[i].color))
        << i;
  }
}

TEST_F(ImagesLoadTest, SmallPhotoKeepsItsSizeAndPreviewIsReused) {
  const auto photo = path("small.png");
  // The width sits exactly on the limit, so the preview must keep the full 1280x720.
  testing::write_png(testing::solid(1280, 720, {50, 60, 70}), photo);
  auto first = images_load({photo.string()});
  ASSERT_TRUE(first) << first.error();
  const fs::path preview = first->source.frames[0].thumb_path;
  auto decoded = imaging::decode_still(preview);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 1280u);
  EXPECT_EQ(decoded->height, 720u);

  // With the time pinned, a second load that wrote the preview again would be noticed even if the
  // picture came out the same.
  const auto pinned = testing::pin_old_time(preview);
  auto second = images_load({photo.string()});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->source.frames[0].thumb_path, first->source.frames[0].thumb_path);
  EXPECT_EQ(fs::last_write_time(preview), pinned) << "preview rewritten";
}

TEST_F(ImagesLoadTest, JpegSizesStayThoseOfTheWholePhotoWhenDecodedReduced) {
  // Decoded at half size for its preview the first time and at an eighth
  // once the preview exists; the scene always tells the photo's own size.
  const auto photo = path("wide.jpg");
  ASSERT_TRUE(imaging::save_still(testing::solid(2560, 1000, {200, 10, 10}), photo, "jpg", 90));
  for (int load = 0; load < 2; ++load) {
    auto source = images_load({photo.string()});
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->source.width, 2560u) << load;
    EXPECT_EQ(source->source.height, 1000u) << load;
    EXPECT_EQ(source->source.frames[0].width, 2560u) << load;
    EXPECT_EQ(source->source.frames[0].height, 1000u) << load;
    auto preview = imaging::decode_still(source->source.frames[0].thumb_path);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->width, 1280u);
    EXPECT_EQ(preview->height, 500u);
    const imaging::Picture rgba = imaging::to_rgba8(*preview);
    // Row 250, column 640: the middle of the 1280x500 preview.
    const std::size_t mid = (std::size_t(250) * 1280 + 640) * 4;
    EXPECT_TRUE(
        testing::near({rgba.data[mid], rgba.data[mid + 1], rgba.data[mid + 2]}, {200, 10, 10}));
  }
}

TEST_F(ImagesLoadTest, OnlyAnEmptyListFailsTheCall) {
  auto empty = images_load({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "사진을 한 장 이상 골라 주세요.");
  // The refusal comes before any cache folder is made.
  EXPECT_FALSE(fs::exists(cache_root()));
}

// 20 photos, 3 of them unreadable in three ways: the other 17 become scenes
// in order, and the reply names each bad file with its own reason.
TEST_F(ImagesLoadTest, UnreadablePhotosAreSkippedAndListedWithTheirReasons) {
  std::vector<std::string> paths;
  std::map<std::string, std::string> reasons;
  for (int i = 0; i < 20; ++i) {
    const fs::path photo = path("photo" + std::to_string(i) + ".png");
    paths.push_back(photo.string());
    if (i == 3) {
      std::ofstream(photo) << "not a picture";
    } else if (i == 11) {
      // Left missing.
    } else if (i == 19) {
      // A folder under the photo's name: the path exists but cannot be read as a file.
      fs::create_directories(photo);
    } else {
      // Each good photo gets its own width, 8 + i, so a scene can be matched to its photo by size
      // as well as by path.
      testing::write_png(testing::solid(8 + i, 4, {1, 2, 3}), photo);
      continue;
    }
    // Reached just for the three bad photos. The reason is taken from the decoder itself, so the
    // reply has to carry the same text.
    reasons[photo.string()] = imaging::decode_still(photo).error();
  }
  bridge::NullEventSink events;
  const bridge::Reply reply = bridge::dispatch("images_load", {{"paths", paths}}, events);
  ASSERT_TRUE(reply) << reply.error();
  const bridge::Json& frames = (*reply)["frames"];
  ASSERT_EQ(frames.size(), 17u);
  // Scene indexes count the good photos and leave no gaps: photo 4 becomes scene 3 because photo 3
  // is skipped.
  std::size_t next = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (reasons.contains(paths[i])) continue;
    EXPECT_EQ(frames[next]["index"], next);
    EXPECT_EQ(frames[next]["srcPath"], paths[i]);
    EXPECT_EQ(frames[next]["width"], 8 + i);
    ++next;
  }
  EXPECT_EQ((*reply)["totalMs"], 17000);
  // The widest readable photo is number 18, as 19 is a folder. The total above is 17 scenes of
  // 1000 ms.
  EXPECT_EQ((*reply)["width"], 8 + 18);
  const bridge::Json& skipped = (*reply)["skipped"];
  ASSERT_EQ(skipped.size(), 3u);
  for (const bridge::Json& photo : skipped) {
    const std::string bad = photo["path"].get<std::string>();
    ASSERT_TRUE(reasons.contains(bad)) << bad;
    EXPECT_EQ(photo["error"], reasons[bad]);
  }
  // The skipped list keeps the order of the call, so entry 1 is the missing photo 11 and entry 2
  // the folder at 19. The map could not give this order, as it sorts "photo11" and "photo19" ahead
  // of "photo3".
  EXPECT_EQ(skipped[1]["error"], "파일 정보 읽기 실패: 파일이나 폴더가 없습니다");
  EXPECT_EQ(skipped[2]["error"], "파일 읽기 실패: 일반 파일이 아닙니다");
}

TEST_F(ImagesLoadTest, ArgumentErrorNamesPaths) {
  bridge::NullEventSink events;
  // A bare string in place of a list must be refused, not taken as a list of one, and the message
  // must name the argument.
  const bridge::Reply reply = bridge::dispatch("images_load", {{"paths", "a.png"}}, events);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("`paths`"), std::string::npos) << reply.error();
}

}  // namespace
}  // namespace quillo::animation
