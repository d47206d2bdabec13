/*
 * Exercises output written to a private file and then moved to its target, the sweep of such files
 * left by ended processes, and the cache folder's creation and trimming. The tests work in a fresh
 * TempDir and mostly judge by file contents and entry counts, so a stray private file shows up as
 * a wrong count. The permissions test changes environment variables of the whole process and puts
 * them back at its end.
 */
#include "imaging/temp_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include "imaging/cache_folder.h"
#include "platform/paths.h"
#include "core/test_env.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts direct children without descending; a missing folder throws rather than counting as 0.
std::size_t entries(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(TempOutput, OldFileStaysUntilTheNewOneIsPlaced) {
  TempDir dir;
  const fs::path target = dir.path() / "out.gif";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the next
  // line runs.
  std::ofstream(target) << "old";
  {
    auto out = TempOutput::create(target);
    ASSERT_TRUE(out) << out.error();
    std::ofstream(out->path()) << "half";
    EXPECT_EQ(read_text(target), "old");
  }  // dropped unplaced: the private file goes, the old file stays
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);

  auto out = TempOutput::create(target);
  ASSERT_TRUE(out);
  std::ofstream(out->path()) << "new";
  ASSERT_TRUE(out->place());
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(TempOutput, PlaceIfAbsentKeepsWhatIsThere) {
  TempDir dir;
  const fs::path target = dir.path() / "frame_0000.png";
  std::ofstream(target) << "first";
  auto out = TempOutput::create(target);
  ASSERT_TRUE(out);
  std::ofstream(out->path()) << "second";
  // Finding the target taken still counts as success: the first content stays and the private file
  // is gone although out is still alive.
  ASSERT_TRUE(out->place_if_absent());
  EXPECT_EQ(read_text(target), "first");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(TempOutput, DeadWritersLeftoversGoLiveOnesStay) {
  TempDir dir;
  const std::string dead = std::to_string(quillo::testing::ended_process_id());
  const std::string live = std::to_string(platform::process_id());
  // Only the first two names should go. The others each miss one condition: a running process, a
  // process part that is no number, an unrelated name, and a different ending.
  for (const std::string& name : std::vector<std::string>{
           ".quillo-" + dead + "-0.part", ".quillo-" + dead + "-17.part",
           ".quillo-" + live + "-3.part", ".quillo-x-1.part", "photo.jpg",
           ".quillo-" + dead + "-2.partial"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  remove_dead_leftovers(dir.path());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".quillo-" + live + "-3.part", ".quillo-x-1.part",
                                         "photo.jpg", ".quillo-" + dead + "-2.partial"}));
}

#ifndef _WIN32  // owner-only modes, XDG_CACHE_HOME and HOME are this system's
TEST(CacheFolder, PrivateToTheUserAndRefusedWhenPlanted) {
  TempDir dir;
  const char* old = std::getenv("XDG_CACHE_HOME");
  // Copied because setenv and unsetenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);

  const fs::path folder = source_cache_folder("/photos/a.gif");
  EXPECT_EQ(folder.parent_path(), dir.path() / "cache" / "nimbet-thumbnail-gif");
  ASSERT_TRUE(prepare_cache_folder(folder));
  for (const fs::path& made : {folder, folder.parent_path()}) {
    // The mask drops the set-id and sticky bits, so only the read, write and execute bits are
    // compared.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }

  // Someone plants a link where the cache root goes.
  fs::remove_all(dir.path() / "cache");
  fs::create_directories(dir.path() / "cache");
  fs::create_directory(dir.path() / "victim");
  fs::create_directory_symlink(dir.path() / "victim", dir.path() / "cache" / "nimbet-thumbnail-gif");
  EXPECT_FALSE(prepare_cache_folder(folder));
  // Refusing is not enough: nothing may have been created through the link either.
  EXPECT_EQ(entries(dir.path() / "victim"), 0u);

  ::unsetenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::unsetenv("HOME");
  // With both variables unset there is no base for a cache, and preparing the folder has to report
  // failure.
  EXPECT_FALSE(prepare_cache_folder(source_cache_folder("/photos/a.gif")));
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  // Restored only if it was set before; otherwise it stays unset, as it was found.
  if (old) ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}
#endif

TEST(CacheFolder, TrimmedOldestFirstNeverTheOneInUse) {
  TempDir dir;
  const fs::path root = dir.path() / "root";
  const auto now = fs::file_time_type::clock::now();
  // Four folders of 100 bytes, "a" the oldest; "b" is the one in use.
  for (int i = 0; i < 4; ++i) {
    const fs::path folder = root / std::string(1, static_cast<char>('a' + i));
    fs::create_directories(folder);
    std::ofstream(folder / "frame_0000.png") << std::string(100, 'x');
    // Set after the frame is written, because adding a file updates the folder's own time. "a"
    // ends up 10 hours old and "d" 7.
    quillo::testing::set_folder_time(folder, now - std::chrono::hours(10 - i));
  }
  // Starts at 400 bytes: dropping "a" leaves 300, "b" is passed over as the one in use, and
  // dropping "c" leaves 200, which fits in 250, so "d" survives.
  trim_cache(root / "b", 250);
  EXPECT_FALSE(fs::exists(root / "a"));
  EXPECT_TRUE(fs::exists(root / "b"));
  EXPECT_FALSE(fs::exists(root / "c"));
  EXPECT_TRUE(fs::exists(root / "d"));
  trim_cache(root / "b", 1000);
  EXPECT_EQ(entries(root), 2u);
}

}  // namespace
}  // namespace quillo::imaging
