#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/paths.h"

namespace quillo::platform {
namespace {

TEST(Utf8, InvalidSequencesAreReplaced) {
  struct Case {
    std::string in, out;
  };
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
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(usage_folder(), std::filesystem::path("/tmp/xdg-test/com.quillo.thumbnail"));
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
  EXPECT_EQ(file_time_1601(file), 116'444'736'000'000'000ULL + 10'000'000'000'000'000ULL);
  std::filesystem::remove(file);
  EXPECT_EQ(file_time_1601(file), std::nullopt);
}

}  // namespace
}  // namespace quillo::platform
