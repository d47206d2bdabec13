/*
 * Writes small GIFs, loads them, and checks the returned record against the frame files left in
 * the cache. Two tests go through bridge::dispatch to pin the JSON fields and the argument error;
 * the others call gif_load directly. The cache folder follows the GIF's path and its modification
 * time, so a test that asks source_cache_folder for it does so after writing the GIF and leaves
 * the GIF untouched from then on. Failing loads are checked for their message and, where the input
 * itself is at fault, for leaving no cache root behind.
 */
#include "animation/gif_load.h"

#include <gtest/gtest.h>

#include "bridge/command_table.h"
#include "core/animation/animation_fixtures.h"
#include "core/test_env.h"
#include "imaging/cache_folder.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"

namespace quillo::animation {
namespace {

namespace fs = std::filesystem;
using testing::GifFrameSpec;
using testing::Rgb;

class GifLoadTest : public testing::TempDirTest {};

TEST_F(GifLoadTest, FramesWrittenOnceWithDelaysAndRecordInOrder) {
  const auto gif = path("anim.gif");
  // The second number is the delay in the GIF's own unit of 1/100 s. 0 and 1 are the edge cases:
  // both must come back as 10 ms, while 2 becomes 20 ms, so the total is 10 + 10 + 20 = 40.
  const std::vector<GifFrameSpec> frames = {{{255, 0, 0}, 0}, {{0, 255, 0}, 1}, {{0, 0, 255}, 2}};
  testing::write_gif(gif, 6, 4, frames);

  bridge::NullEventSink events;
  const bridge::Reply reply = bridge::dispatch("gif_load", {{"path", gif.string()}}, events);
  ASSERT_TRUE(reply) << reply.error();
  const bridge::Json& r = *reply;
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.items()) keys.push_back(key);
  // Comparing vectors pins the order of the fields as well as their names, so a field added,
  // dropped or moved fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "width", "height", "totalMs", "frames"}));
  EXPECT_EQ(r["path"], gif.string());
  EXPECT_EQ(r["width"], 6);
  EXPECT_EQ(r["height"], 4);
  EXPECT_EQ(r["totalMs"], 40);
  ASSERT_EQ(r["frames"].size(), 3u);

  const std::uint32_t want_delays[] = {10, 10, 20};
  for (std::size_t i = 0; i < 3; ++i) {
    const bridge::Json& f = r["frames"][i];
    keys.clear();
    for (const auto& [key, value] : f.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "delayMs", "thumbPath", "srcPath", "width",
                                              "height"}));
    EXPECT_EQ(f["index"], i);
    EXPECT_EQ(f["delayMs"], want_delays[i]);
    // One full-size file serves as both thumbnail and source.
    EXPECT_EQ(f["thumbPath"], f["srcPath"]);
    EXPECT_EQ(f["width"], 6);
    EXPECT_EQ(f["height"], 4);
    const fs::path file = f["thumbPath"].get<std::string>();
    EXPECT_EQ(file, imaging::source_cache_folder(gif.string()) /
                        imaging::frame_file_name(static_cast<std::uint32_t>(i)));
    auto png = imaging::decode_still(file);
    ASSERT_TRUE(png) << png.error();
    ASSERT_EQ(png->width, 6u);
    ASSERT_EQ(png->height, 4u);
    const imaging::Picture rgba = imaging::to_rgba8(*png);
    const Rgb want = frames[i].color;
    // A frame spec holds a single colour, so the first pixel is enough to tell the frames apart
    // and to catch them being stored in the wrong order.
    EXPECT_EQ((Rgb{rgba.data[0], rgba.data[1], rgba.data[2]}), want) << "frame " << i;
    EXPECT_EQ(rgba.data[3], 255);
  }
  // Only the finished frames are left in the folder, no private write names.
  const fs::path folder = imaging::source_cache_folder(gif.string());
  // A default-built directory_iterator is the end of any listing, so this counts all entries,
  // whatever their names.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(GifLoadTest, SecondLoadReusesFilesAndTouchedFileGetsNewFolder) {
  const auto gif = path("same.gif");
  testing::write_gif(gif, 3, 3, {{{10, 20, 30}, 5}, {{40, 50, 60}, 5}});
  auto first = gif_load(gif.string());
  ASSERT_TRUE(first) << first.error();

  std::vector<fs::file_time_type> pinned;
  // The frame files get a known time before the second load. A rewrite would change that time even
  // if it produced the same bytes.
  for (const SourceFrame& f : first->frames) pinned.push_back(testing::pin_old_time(f.thumb_path));

  auto second = gif_load(gif.string());
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(second->frames.size(), first->frames.size());
  for (std::size_t i = 0; i < pinned.size(); ++i) {
    EXPECT_EQ(second->frames[i].thumb_path, first->frames[i].thumb_path);
    EXPECT_EQ(fs::last_write_time(second->frames[i].thumb_path), pinned[i]) << "rewritten";
  }

  // The content stays the same and just the time moves, so a new folder can only come from the
  // modification time being part of what names it.
  fs::last_write_time(gif, fs::last_write_time(gif) + std::chrono::seconds(5));
  auto touched = gif_load(gif.string());
  ASSERT_TRUE(touched) << touched.error();
  const fs::path old_folder = fs::path(first->frames[0].thumb_path).parent_path();
  const fs::path new_folder = fs::path(touched->frames[0].thumb_path).parent_path();
  EXPECT_NE(new_folder, old_folder);
  EXPECT_TRUE(fs::exists(new_folder / "frame_0001.png"));
}

TEST_F(GifLoadTest, OneFrameGifTotalsItsDelay) {
  const auto gif = path("one.gif");
  testing::write_gif(gif, 2, 2, {{{1, 2, 3}, 7}});
  auto source = gif_load(gif.string());
  ASSERT_TRUE(source) << source.error();
  ASSERT_EQ(source->frames.size(), 1u);
  // The separator is part of the suffix, so the whole file name has to match; make_preferred turns
  // it into a backslash on Windows.
  EXPECT_TRUE(source->frames[0].thumb_path.ends_with(fs::path("/frame_0000.png").make_preferred().string()));
  EXPECT_EQ(source->total_ms, 70u);
}

TEST_F(GifLoadTest, FrameTenThousandKeepsAllDigits) {
  const auto gif = path("long.gif");
  // 10001 frames have indexes 0 to 10000, so the last one is the first to need five digits. The
  // four-digit padding is a minimum width and must not cut or wrap the number.
  testing::write_gif(gif, 1, 1, std::vector<GifFrameSpec>(10001, {{9, 9, 9}, 2}));
  auto source = gif_load(gif.string());
  ASSERT_TRUE(source) << source.error();
  ASSERT_EQ(source->frames.size(), 10001u);
  EXPECT_TRUE(source->frames[9999].thumb_path.ends_with(fs::path("/frame_9999.png").make_preferred().string()));
  EXPECT_TRUE(source->frames[10000].thumb_path.ends_with(fs::path("/frame_10000.png").make_preferred().string()));
  EXPECT_TRUE(fs::exists(source->frames[10000].thumb_path));
  EXPECT_EQ(source->total_ms, 10001u * 20u);
}

TEST_F(GifLoadTest, FailuresCarryTheirTextAndWriteNothing) {
  const auto empty_gif = path("empty.gif");
  testing::write_gif(empty_gif, 4, 4, {});
  const auto text = path("not.gif");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load reads it.
  std::ofstream(text) << "hello";
  const auto missing = path("missing.gif");

  auto no_frames = gif_load(empty_gif.string());
  ASSERT_FALSE(no_frames);
  EXPECT_EQ(no_frames.error(), "프레임이 없는 GIF 입니다.");
  for (const fs::path& bad : {text, missing}) {
    auto result = gif_load(bad.string());
    ASSERT_FALSE(result) << bad;
    // The decoder's own message has to arrive unchanged, so it is asked for again here instead of
    // being spelled out.
    EXPECT_EQ(result.error(), imaging::decode_gif(bad).error());
  }
  // Checked after all three failures: none of them may create even the root folder.
  EXPECT_FALSE(fs::exists(cache_root()));
}

TEST_F(GifLoadTest, CacheFolderBlockedByAFile) {
  const auto gif = path("blocked.gif");
  testing::write_gif(gif, 2, 2, {{{1, 1, 1}, 2}});
  const fs::path folder = imaging::source_cache_folder(gif.string());
  // The parent has to exist, or the blocking file below could not be created under the folder's
  // name.
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "in the way";
  auto result = gif_load(gif.string());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("캐시 폴더 생성 실패: ")) << result.error();
}

TEST_F(GifLoadTest, FrameFilesAreCappedPerGif) {
  const auto gif = path("many.gif");
  // One frame over the limit of 20000 named in the message. Frames of 1x1 keep the large count
  // cheap.
  testing::write_gif(gif, 1, 1, std::vector<GifFrameSpec>(20001, {{9, 9, 9}, 2}));
  auto result = gif_load(gif.string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "GIF 장면이 너무 많습니다 (20000장까지 열 수 있습니다).");
  EXPECT_FALSE(fs::exists(cache_root()));
}

#ifndef _WIN32  // owner-only modes and planted links are checked on this system; Windows relies on its per-user folders
TEST_F(GifLoadTest, CacheIsPrivateAndAPlantedLinkIsRefused) {
  const auto gif = path("a.gif");
  testing::write_gif(gif, 2, 2, {{{1, 2, 3}, 7}, {{4, 5, 6}, 7}});
  // Frames only ever land in the user's own cache folder, closed to others.
  auto loaded = gif_load(gif.string());
  ASSERT_TRUE(loaded) << loaded.error();
  const fs::path folder = fs::path(loaded->frames[0].thumb_path).parent_path();
  EXPECT_EQ(folder.parent_path(), cache_root());
  // The mask drops bits such as set-group-id, leaving the plain permissions, which must be exactly
  // 0700.
  EXPECT_EQ(fs::status(cache_root()).permissions() & fs::perms::all, fs::perms::owner_all);

  // A link planted as the cache root would have the frames written, or
  // read, wherever its maker likes.
  fs::remove_all(cache_root());
  fs::create_directory(path("victim"));
  // The real root was removed first because a link cannot be created over an existing directory.
  fs::create_directory_symlink(path("victim"), cache_root());
  auto refused = gif_load(gif.string());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("캐시 폴더 생성 실패: ")) << refused.error();
  EXPECT_TRUE(fs::is_empty(path("victim")));
}
#endif

TEST_F(GifLoadTest, LeftoversOfAKilledWriteAreRemoved) {
  const auto gif = path("a.gif");
  testing::write_gif(gif, 2, 2, {{{1, 2, 3}, 7}, {{4, 5, 6}, 7}});
  const fs::path folder = imaging::source_cache_folder(gif.string());
  ASSERT_TRUE(imaging::prepare_cache_folder(folder));
  // The name carries the id of a process that has ended, which marks the partial file as abandoned
  // and not as a write still in progress.
  const fs::path leftover =
      folder / (".quillo-" + std::to_string(quillo::testing::ended_process_id()) + "-0.part");
  std::ofstream(leftover) << "half a frame";
  ASSERT_TRUE(gif_load(gif.string()));
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(folder / "frame_0001.png"));
}

TEST_F(GifLoadTest, ArgumentErrorNamesPath) {
  bridge::NullEventSink events;
  // A number where a string is expected must be refused with a message that names the argument in
  // backticks.
  const bridge::Reply reply = bridge::dispatch("gif_load", {{"path", 3}}, events);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("`path`"), std::string::npos) << reply.error();
}

}  // namespace
}  // namespace quillo::animation
