// What only Windows does differently: UTF-16 paths, its own folders and
// file times, and replacing a program file that is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <fstream>

#include "platform/open_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/executable_replace_win.h"
#include "service/updater.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder. The process id and the test's name are both in the folder name,
// so parallel runs do not meet. The aliases further down reuse this fixture under different suite
// names.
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
    // Errors are collected and dropped, so a file still held open cannot make the clean-up throw.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// Reads in binary, so line ends are compared as stored. A file that cannot be opened reads as an
// empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using KoreanNames = Scratch;

TEST_F(KoreanNames, RoundTripThroughTheSystemAndBack) {
  // The emoji lies outside the basic plane and takes two UTF-16 units, so it also tests surrogate
  // pairs; the Korean names take one unit per character.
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
    // The joining operator of fs::path puts in a backslash on Windows, hence the separator
    // expected here.
    EXPECT_EQ(platform::path_to_utf8(file), platform::path_to_utf8(dir_) + "\\" + name);
    fs::remove(file);
  }
}

TEST(WindowsText, BrokenTextBecomesReplacementCharacters) {
  // A lone surrogate in a file name and broken UTF-8 from outside.
  EXPECT_EQ(platform::path_to_utf8(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})),
            "a\xEF\xBF\xBD" "b");
  // The byte FF can never occur in UTF-8 and becomes the single unit U+FFFD. The literal is split
  // because "\xffb" would read the b as a further hex digit.
  EXPECT_EQ(platform::path_from_utf8("a\xff" "b").native(), (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
}

TEST(WindowsFolders, UsageFolderIsInTheRoamingApplicationData) {
  wchar_t roaming[MAX_PATH];
  // The call returns 0 when APPDATA is not set, which ends the test before the buffer is used.
  ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH), 0u);
  EXPECT_EQ(platform::usage_folder(), fs::path(roaming) / L"com.quillo.thumbnail");
  EXPECT_TRUE(platform::temp_folder().is_absolute());
  EXPECT_EQ(platform::own_executable().extension(), L".exe");
}

using FileTimes = Scratch;

TEST_F(FileTimes, AreTheSystemsOwnFileTime) {
  const fs::path file = dir_ / L"시간.txt";
  std::ofstream(file) << "x";
  // FILE_WRITE_ATTRIBUTES is the one right SetFileTime needs. Share mode 0 keeps other opens out,
  // so the handle is closed before the time is read back.
  HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // 2001-09-09T01:46:40Z, Unix second 1,000,000,000.
  const std::uint64_t ticks = 116'444'736'000'000'000ULL + 10'000'000'000'000'000ULL;
  // FILETIME holds the low 32 bits first and the high 32 bits second; the first cast simply drops
  // the upper half.
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The two null arguments leave the creation and access times alone; the last one is the write
  // time that file_time_1601 must return.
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
  // The open handle does not share writing, so the file cannot be overwritten in place. It does
  // share deletion, which also permits renaming, and that lets the old program move to its
  // set-aside name while the new one takes its place.
  const auto replaced = service::replace_executable(
      program, {reinterpret_cast<const std::uint8_t*>(update.data()), update.size()});
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read_text(program), update);
  EXPECT_EQ(read_text(service::set_aside_name(program)), "old program");
  // Still running: the old file cannot go yet, and nothing breaks.
  service::remove_set_aside(program);
  // Must come before the second removal: a deleted file can keep its name until its last handle is
  // closed, and the checks below expect the name to be gone.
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
  // This folder is never created, so the update has nowhere to be written and the call must return
  // an error.
  const fs::path missing_folder = dir_ / L"없는 폴더" / L"app.exe";
  const std::string update = "new";
  const auto failed = service::replace_executable(
      missing_folder, {reinterpret_cast<const std::uint8_t*>(update.data()), update.size()});
  EXPECT_FALSE(failed);
  EXPECT_EQ(read_text(program), "old program");
}

using NewFiles = Scratch;

TEST_F(NewFiles, AreMadeOnceAndPlacedWithoutReplacingAnything) {
  const fs::path page = dir_ / L"열기.html";
  ASSERT_TRUE(platform::create_new_file(page, "first", true));
  // A second writer under the same name is refused and the first is kept.
  EXPECT_FALSE(platform::create_new_file(page, "second", true));
  EXPECT_EQ(read_text(page), "first");

  const fs::path part = dir_ / L"part";
  ASSERT_TRUE(platform::create_new_file(part, "new", false));
  // Success here does not mean the new content was placed: the name was taken, so page keeps
  // "first" and the part file is removed all the same.
  ASSERT_TRUE(platform::place_unless_present(part, page));
  EXPECT_EQ(read_text(page), "first");
  EXPECT_FALSE(fs::exists(part));
  const fs::path free_name = dir_ / L"사진_A.png";
  // The same part name can be created again only because the call above removed it;
  // create_new_file refuses a name that exists.
  ASSERT_TRUE(platform::create_new_file(part, "new", false));
  ASSERT_TRUE(platform::place_unless_present(part, free_name));
  EXPECT_EQ(read_text(free_name), "new");
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(NewFiles, OnlyRegularFilesAreOpenedForReading) {
  const fs::path photo = dir_ / L"사진.jpg";
  std::ofstream(photo, std::ios::binary) << "12345";
  const auto opened = platform::open_regular_descriptor(photo);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->size, 5u);
  // The descriptor is the caller's to close, and left open it could keep TearDown from removing
  // the folder.
  _close(opened->descriptor);
  const auto folder = platform::open_regular_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), platform::kNotRegularFile);
  // A device name opens as a device, never as a photo.
  const auto device = platform::open_regular_file(L"\\\\.\\NUL");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), platform::kNotRegularFile);
  // A missing file also fails, but its reason is not compared with kNotRegularFile.
  EXPECT_FALSE(platform::open_regular_file(dir_ / L"없음.jpg"));
}

TEST(WindowsProcesses, OwnIsAliveAndAnEndedOneIsNot) {
  EXPECT_TRUE(platform::process_alive(platform::process_id()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // CreateProcessW may write into its command line, so this has to be a writable array and not a
  // pointer to a literal.
  wchar_t command[] = L"cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup, &child));
  // Without the wait the child might still be running when it is asked about.
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hThread);
  // An open process handle keeps the ended process known to the system under its id, so both
  // handles go before the check. The id itself is a plain number in child and stays readable.
  CloseHandle(child.hProcess);
  EXPECT_FALSE(platform::process_alive(child.dwProcessId));
  // Id 0 is the system's idle process, not a program that could own anything, and must count as
  // not alive.
  EXPECT_FALSE(platform::process_alive(0));
}

}  // namespace
}  // namespace quillo
