// What only Windows does differently: UTF-16 paths, its own folders and
// file times, and replacing a program file that is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/open_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/executable_replace_win.h"
#include "service/updater.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::temp_folder() /
           (L"quillo-win-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            platform::path_from_utf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .native());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using KoreanNames = Scratch;

TEST_F(KoreanNames, RoundTripThroughTheSystemAndBack) {
  for (const std::string name : {"사진.jpg", "상품 사진 (1).png", "émoji 😀.gif", "a"}) {
    const fs::path file = dir_ / platform::path_from_utf8(name);
    std::FILE* out = platform::open_file(file, "wb");
    ASSERT_NE(out, nullptr) << name;
    std::fputs("x", out);
    std::fclose(out);
    // The name the system lists is the one the page sent.
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      listed = listed || platform::path_to_utf8(entry.path().filename()) == name;
    }
    EXPECT_TRUE(listed) << name;
    EXPECT_EQ(platform::path_to_utf8(file), platform::path_to_utf8(dir_) + "\\" + name);
    fs::remove(file);
  }
}

TEST(WindowsText, BrokenTextBecomesReplacementCharacters) {
  // A lone surrogate in a file name and broken UTF-8 from outside.
  EXPECT_EQ(platform::path_to_utf8(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})),
            "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::path_from_utf8("a\xff" "b").native(), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
}

TEST(WindowsFolders, UsageFolderIsInTheRoamingApplicationData) {
  wchar_t roaming[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH), 0u);
  EXPECT_EQ(platform::usage_folder(), fs::path(roaming) / L"com.quillo.thumbnail");
  EXPECT_TRUE(platform::temp_folder().is_absolute());
  EXPECT_EQ(platform::own_executable().extension(), L".exe");
}

using FileTimes = Scratch;

TEST_F(FileTimes, AreTheSystemsOwnFileTime) {
  const fs::path file = dir_ / L"시간.txt";
  std::ofstream(file) << "x";
  HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // 2001-09-09T01:46:40Z, Unix second 1,000,000,000.
  const std::uint64_t ticks = 116'444'736'000'000'000ULL + 10'000'000'000'000'000ULL;
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
  CloseHandle(handle);
  EXPECT_EQ(platform::file_time_1601(file), ticks);
  fs::remove(file);
  EXPECT_EQ(platform::file_time_1601(file), std::nullopt);
}

using RunningProgram = Scratch;

TEST_F(RunningProgram, IsSetAsideReplacedAndRemovedAtTheNextStart) {
  const fs::path program = dir_ / L"퀼로.exe";
  std::ofstream(program, std::ios::binary) << "old program";
  // Opened the way a running program's file is held: readable, renamable,
  // neither writable nor removable.
  HANDLE running = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  const std::string update = "new program";
  const auto replaced = service::replace_executable(
      program, {reinterpret_cast<const std::uint8_t*>(update.data()), update.size()});
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read_text(program), update);
  EXPECT_EQ(read_text(service::set_aside_name(program)), "old program");
  // Still running: the old file cannot go yet, and nothing breaks.
  service::remove_set_aside(program);
  CloseHandle(running);
  service::remove_set_aside(program);
  EXPECT_FALSE(fs::exists(service::set_aside_name(program)));
  EXPECT_EQ(read_text(program), update);
  // Only the program is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(RunningProgram, StaysInPlaceWhenTheUpdateCannotBeWritten) {
  const fs::path program = dir_ / L"app.exe";
  std::ofstream(program, std::ios::binary) << "old program";
  const fs::path missing_folder = dir_ / L"없는 폴더" / L"app.exe";
  const std::string update = "new";
  const auto failed = service::replace_executable(
      missing_folder, {reinterpret_cast<const std::uint8_t*>(update.data()), update.size()});
  EXPECT_FALSE(failed);
  EXPECT_EQ(read_text(program), "old program");
}

}  // namespace
}  // namespace quillo
