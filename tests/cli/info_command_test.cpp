// `info` from a terminal: one record per file as JSON, failing when any file fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "bridge/json.h"
#include "core/animation/animation_fixtures.h"

namespace quillo::cli {
namespace {

namespace testing = animation::testing;

// Runs the built info command through a pipe, first on a readable picture and then with a missing
// file added, and checks the exit code and the JSON.
class InfoCommand : public testing::TempDirTest {};

TEST_F(InfoCommand, PrintsRecordsAndFailsWhenAnyFileFails) {
  const auto good = path("good.png");
  testing::write_png(testing::solid(2, 2, {9, 9, 9}), good);
  struct Case {
    std::string args;
    int exit_code;
  };
  const Case cases[] = {{good.string(), 0}, {good.string() + " " + path("missing.png").string(), 1}};
  for (const Case& c : cases) {
    const std::string command = std::string(QUILLO_CLI) + " info " + c.args;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose waits for the program and returns its wait status, so the output is read to its end
    // first.
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << out;
    const auto records = bridge::Json::parse(out);
    // The good file comes first in both cases, so its record is at index 0 even when the run
    // fails.
    EXPECT_EQ(records[0]["width"], 2);
  }
}

}  // namespace
}  // namespace quillo::cli
