/*
 * Checks the path helpers: repairing UTF-8, choosing per-user folders, reading file times, making
 * private folders, opening regular files only and asking whether a process is alive. The folder
 * tests change environment variables of the whole process and put the old values back at their
 * end, so they must not overlap with other code that reads them. Tests that need links, pipes or
 * odd owners build them inside a ScratchFolder, which is removed when the test leaves its scope.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/paths.h"

namespace quillo::platform {
namespace {

TEST(Utf8, InvalidSequencesAreReplaced) {
  struct Case {
    std::string in, out;
  };
  // Each rejected byte gets its own U+FFFD (EF BF BD), not one mark for the whole broken sequence:
  // the two bytes E2 82 give two marks and the surrogate ED A0 80 gives three.
  const Case cases[] = {
      {"plain", "plain"},
      {"사진.jpg", "사진.jpg"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // truncated
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;
}

#ifndef _WIN32  // Windows: windows_platform_test_win.cpp
TEST(UsageFolder, FollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because a later setenv may invalidate the pointer from getenv; after that, old is only
  // tested for null.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(usage_folder(), std::filesystem::path("/tmp/xdg-test/com.quillo.thumbnail"));
  // A relative value must be ignored. The file name alone would also match
  // relative/ignored/com.quillo.thumbnail, so the is_absolute check is what proves the fallback.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(usage_folder().filename(), "com.quillo.thumbnail");
  EXPECT_TRUE(usage_folder().is_absolute());
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}
#endif

TEST(FileTime, CountsFrom1601) {
  const auto file = temp_folder() / "quillo-filetime-test";
  std::ofstream(file) << "x";
  // 2001-09-09T01:46:40Z is Unix second 1,000,000,000.
  std::filesystem::last_write_time(
      file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1'000'000'000}}));
  // The first term is the time from 1601 to 1970 in 100-nanosecond ticks; the second is
  // 1,000,000,000 seconds times 10,000,000 ticks. The sum is 126,444,736,000,000,000.
  EXPECT_EQ(file_time_1601(file), 116'444'736'000'000'000ULL + 10'000'000'000'000'000ULL);
  std::filesystem::remove(file);
  // A missing file has no time at all, which must stay distinct from a time of zero.
  EXPECT_EQ(file_time_1601(file), std::nullopt);
}

}  // namespace
}  // namespace quillo::platform

// XDG folders, owners and modes, named pipes and forked children are this
// system's own; Windows has its twins in windows_platform_test_win.cpp.
#ifndef _WIN32
namespace quillo::platform {
namespace {

namespace fs = std::filesystem;

// Owns one fresh folder for the length of a test, so an ASSERT that returns early still cleans up.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and it makes
    // the folder with mode 0700.
    std::string name = (fs::temp_directory_path() / "quillo-paths-XXXXXX").string();
    path_ = ::mkdtemp(name.data());
  }
  ~ScratchFolder() {
    // With an error_code the removal reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(PerUserFolders, NoneWithoutAHome) {
  // An XDG value wins over HOME and is enough without it. Empty and relative values count as
  // unset, so the last row ends like the one with nothing set: empty paths.
  const struct {
    const char* home;
    const char* xdg_data;
    const char* xdg_cache;
    fs::path usage;
    fs::path cache;
  } cases[] = {
      {"/home/u", nullptr, nullptr, "/home/u/.local/share/com.quillo.thumbnail", "/home/u/.cache"},
      {"/home/u", "/d", "/c", "/d/com.quillo.thumbnail", "/c"},
      {nullptr, "/d", "/c", "/d/com.quillo.thumbnail", "/c"},
      {nullptr, nullptr, nullptr, {}, {}},
      {"", "relative", "relative", {}, {}},
  };
  const auto set = [](const char* name, const char* value) {
    // Null means the variable is absent, which differs from the empty string used for HOME in the
    // last row.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  // The optional keeps "was not set" apart from "was set but empty", so the loop at the end
  // restores either state exactly.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  }
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.xdg_data);
    set("XDG_CACHE_HOME", c.xdg_cache);
    EXPECT_EQ(usage_folder(), c.usage) << (c.home ? c.home : "(no home)");
    EXPECT_EQ(user_cache_folder(), c.cache) << (c.home ? c.home : "(no home)");
  }
  for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(PrivateFolder, MadeForThisUserOnlyAndNeverThroughALink) {
  ScratchFolder scratch;
  const fs::path made = scratch.path() / "a" / "cache";
  ASSERT_TRUE(make_private_folder(made));
  // The mask keeps the nine read, write and execute bits, so the result must be exactly 0700.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);

  // An existing folder open to others is narrowed.
  const fs::path open = scratch.path() / "open";
  fs::create_directory(open);
  // Set in a separate step because the umask would trim the mode given at creation.
  fs::permissions(open, fs::perms::all);
  ASSERT_TRUE(make_private_folder(open));
  EXPECT_EQ(fs::status(open).permissions() & fs::perms::all, fs::perms::owner_all);

  // A link planted in its place is refused, and nothing lands behind it.
  const fs::path victim = scratch.path() / "victim";
  fs::create_directory(victim);
  const fs::path planted = scratch.path() / "planted";
  fs::create_directory_symlink(victim, planted);
  // The link leads to a real folder of the same user, so a check that followed links would accept
  // it; the refusal has to come from looking at the link itself.
  EXPECT_FALSE(make_private_folder(planted));
  const fs::path file = scratch.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(make_private_folder(file));
}

TEST(PrivateFolder, SomeoneElsesFolderIsRefused) {
  // Only root may give a folder to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  ScratchFolder scratch;
  const fs::path theirs = scratch.path() / "theirs";
  // The second argument makes the new folder copy the attributes of the scratch folder, which is
  // private already, so the owner is left as the reason for refusal.
  fs::create_directory(theirs, scratch.path());
  ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
  EXPECT_FALSE(make_private_folder(theirs));
}

TEST(OpenRegularFile, SpecialFilesRefusedWithoutWaiting) {
  ScratchFolder scratch;
  const fs::path pipe = scratch.path() / "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // With nobody writing, a blocking open would never return.
  auto opened = open_regular_file(pipe);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kNotRegularFile);
  EXPECT_FALSE(open_regular_file(scratch.path()));
  EXPECT_FALSE(open_regular_file("/dev/null"));
  EXPECT_FALSE(open_regular_file(scratch.path() / "missing"));

  const fs::path regular = scratch.path() / "a.jpg";
  std::ofstream(regular) << "abc";
  auto file = open_regular_file(regular);
  ASSERT_TRUE(file) << file.error();
  // Four zeroed bytes for three read: the last one stays as the terminator EXPECT_STREQ needs.
  char text[4] = {};
  EXPECT_EQ(std::fread(text, 1, 3, *file), 3u);
  EXPECT_STREQ(text, "abc");
  // On success the stream belongs to the caller, who must close it.
  std::fclose(*file);
}

TEST(ProcessAlive, OwnIsAliveAndAReapedChildIsNot) {
  EXPECT_TRUE(process_alive(process_id()));
  const pid_t child = ::fork();
  // _exit leaves the child without running exit handlers or flushing output buffers inherited from
  // the test program.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The waitpid above has to come first: until it is reaped, an ended child remains a zombie that
  // still holds its process id.
  EXPECT_FALSE(process_alive(static_cast<std::uint64_t>(child)));
}

}  // namespace
}  // namespace quillo::platform
#endif
