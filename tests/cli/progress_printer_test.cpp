#include "cli/progress_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quillo::cli {
namespace {

using bridge::Json;

// What a printer wrote, read back once it is gone.
std::string printed(bool terminal, const std::string& label,
                    const std::vector<std::pair<const char*, Json>>& events) {
  std::FILE* file = std::tmpfile();
  {
    ProgressPrinter printer("work-progress", label, file, terminal);
    for (const auto& [name, payload] : events) EXPECT_TRUE(printer.emit(name, payload));
  }
  std::string out;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
  std::fclose(file);
  return out;
}

Json progress(int done, int total) { return {{"done", done}, {"total", total}}; }

TEST(ProgressPrinter, OneLinePerEventOutsideATerminal) {
  const std::vector<std::pair<const char*, Json>> events = {
      {"work-progress", progress(1, 3)},
      {"other-event", progress(9, 9)},
      {"work-progress", progress(2, 3)},
      {"work-progress", progress(3, 3)}};
  EXPECT_EQ(printed(false, "", events), "1/3\n2/3\n3/3\n");
  EXPECT_EQ(printed(false, "GIF", events), "GIF 1/3\nGIF 2/3\nGIF 3/3\n");
}

TEST(ProgressPrinter, OnATerminalOneBarEndsItsLine) {
  // The first event draws; the last always draws, full, and ends the line.
  std::string out = printed(true, "GIF", {{"work-progress", progress(1, 4)},
                                          {"work-progress", progress(4, 4)}});
  EXPECT_EQ(out.rfind("\rGIF [#######", 0), 0u) << out;
  EXPECT_NE(out.find("[" + std::string(30, '#') + "] 4/4"), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;

  // A command that stops early still leaves the cursor on a fresh line;
  // a count past the total never overflows the bar.
  out = printed(true, "", {{"work-progress", progress(1, 4)}});
  EXPECT_EQ(out.back(), '\n');
  out = printed(true, "", {{"work-progress", progress(5, 4)}});
  EXPECT_NE(out.find("[" + std::string(30, '#') + "] 5/4"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillo::cli
