// Ctrl+C during `export` and `animate`: the run stops at its next job or
// scene, removes its private files, says what it saved and exits with 130.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/thumbs/export_fixtures.h"

namespace quillo::cli {
namespace {

using namespace thumbs::export_fixtures;

// Starts the program as a child, sends it SIGINT once enough progress lines are out, and compares
// what it says with what is on disk. Both tests go through interrupt_after, which polls the
// child's standard error file with this function. Each gives the program 200 units of work and
// interrupts after ten lines, so that plenty is left to stop.
std::string read_text(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// Runs the program, presses Ctrl+C once `lines` progress lines are out, and
// returns its exit code.
int interrupt_after(const std::vector<std::string>& arguments, std::size_t lines,
                    const fs::path& stdout_file, const fs::path& stderr_file) {
  // The child becomes the program itself, with no shell between, so the signal sent to this pid
  // reaches it directly.
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    std::vector<char*> argv{const_cast<char*>(QUILLO_CLI)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLO_CLI, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and 127 cannot pass for the expected 130.
    _exit(127);
  }
  // 6000 waits of 10 ms cap the polling at about a minute, after which the signal is sent anyway.
  for (int i = 0; i < 6000; ++i) {
    const std::string text = fs::exists(stderr_file) ? read_text(stderr_file) : "";
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  // Death by the signal itself would give -2, so 130 is returned only if the program handles
  // SIGINT and exits on its own.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  return found;
}

TEST(Interrupt, ExportStopsAndCountsWhatItSaved) {
  ScratchDir dir("cli-interrupt-export");
  std::vector<std::string> arguments = {"export", "--out", (dir.path() / "out").string(),
                                        "--channel", "a:300x300", "--channel", "b:200x300:jpg",
                                        "--channel", "c:320x320", "--channel", "d:100x100",
                                        "--"};
  // 50 photos through four channels make the 200 jobs named in the summary.
  for (int i = 0; i < 50; ++i) {
    const fs::path photo = dir.path() / "in" / ("p" + std::to_string(i) + ".png");
    write_png(photo, noise(320, 320, i + 1));
    arguments.push_back(photo.string());
  }
  const fs::path so = dir.path() / "stdout.txt", se = dir.path() / "stderr.txt";
  EXPECT_EQ(interrupt_after(arguments, 10, so, se), 130) << read_text(se);
  const std::string summary = read_text(so);
  ASSERT_EQ(summary.rfind("취소됨: ", 0), 0u) << summary;
  // stoul stops at the slash, so a count such as 12/200 reads as 12. The assertion above
  // guarantees the prefix that is cut off.
  const std::size_t saved = std::stoul(summary.substr(std::string("취소됨: ").size()));
  EXPECT_NE(summary.find("/200장 저장"), std::string::npos) << summary;
  EXPECT_LT(saved, 200u);
  const std::vector<fs::path> written = files_in(dir.path() / "out");
  // The count must match exactly, so a leftover partial file fails here as well.
  EXPECT_EQ(written.size(), saved);
  for (const fs::path& file : written) EXPECT_NE(file.extension(), ".part") << file;
}

TEST(Interrupt, AnimateStopsAndLeavesNoFile) {
  ScratchDir dir("cli-interrupt-animate");
  const fs::path out = dir.path() / "out" / "anim.gif";
  std::vector<std::string> arguments = {"animate", "--out", out.string(), "--size", "200x200"};
  for (int i = 0; i < 4; ++i) {
    const fs::path photo = dir.path() / "in" / ("p" + std::to_string(i) + ".png");
    write_png(photo, noise(400, 300, i + 1));
  }
  // Four pictures are repeated in turn to make 200 scenes without writing 200 files.
  for (int i = 0; i < 200; ++i) {
    arguments.push_back((dir.path() / "in" / ("p" + std::to_string(i % 4) + ".png")).string());
  }
  // The folder is made beforehand because is_empty throws on a path that does not exist.
  fs::create_directories(out.parent_path());
  const fs::path so = dir.path() / "stdout.txt", se = dir.path() / "stderr.txt";
  EXPECT_EQ(interrupt_after(arguments, 10, so, se), 130) << read_text(se);
  const std::string said = read_text(se);
  EXPECT_NE(said.find("취소됨: "), std::string::npos) << said;
  EXPECT_NE(said.find("/200장에서 멈췄습니다. 파일은 만들지 않았습니다."), std::string::npos) << said;
  EXPECT_TRUE(fs::is_empty(out.parent_path()));
}

}  // namespace
}  // namespace quillo::cli
