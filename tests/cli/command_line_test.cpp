// How `export` and `animate` read their command line: options before,
// between and after the photos, folders standing for their pictures, `--`
// for names that begin with a dash, and the exit codes. Each case lists
// every file it leaves in the output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/thumbs/export_fixtures.h"

namespace quillo::cli {
namespace {

using namespace thumbs::export_fixtures;

struct Case {
  const char* name;
  const char* arguments;  // run in the scratch folder, which holds the photos below
  int exit_code;
  std::set<std::string> written;  // relative to `listed`
  const char* said = "";          // a text that the last run's standard error must hold
  const char* listed = "out";
  int runs = 1;  // a rerun must not take back what the first run wrote
};

// The scratch folder: photos/ with two pictures, a note, a hidden picture
// and a sub-folder; a photo whose name starts with a dash; an empty folder.
void lay_out_photos(const fs::path& root) {
  const auto picture = two_tone(8, 8, 4, {200, 30, 30}, {30, 30, 200});
  fs::create_directories(root / "photos" / "sub");
  fs::create_directories(root / "empty");
  write_png(root / "photos" / "사진10.png", picture);
  write_png(root / "photos" / "사진2.png", picture);
  write_png(root / "photos" / ".hidden.png", picture);
  write_png(root / "photos" / "sub" / "안쪽.png", picture);
  write_png(root / "-dash.png", picture);
  write_png(root / "a.png", picture);
  std::ofstream(root / "photos" / "notes.txt") << "not a picture";
}

std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return found;
}

std::string read_text(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(CommandLine, OptionsFoldersAndExitCodes) {
  const Case cases[] = {
      {"options before the photos, a channel given twice",
       "export --out out --channel sq:10x10 "
       "--channel wide:20x10 a.png photos/사진2.png",
       0,
       {"sq_10x10_a.png", "sq_10x10_사진2.png", "wide_20x10_a.png", "wide_20x10_사진2.png"}},
      {"options between the photos",
       "export a.png --channel sq:10x10 photos/사진2.png --out out",
       0,
       {"sq_10x10_a.png", "sq_10x10_사진2.png"}},
      {"options after the photos",
       "export a.png photos/사진2.png --out out --channel sq:10x10",
       0,
       {"sq_10x10_a.png", "sq_10x10_사진2.png"}},
      {"a folder stands for the pictures directly inside it",
       "export --out out --channel sq:10x10 photos",
       0,
       {"sq_10x10_사진2.png", "sq_10x10_사진10.png"},
       "사진 2장"},
      {"--recursive takes the sub-folders too",
       "export --out out --channel sq:10x10 --recursive "
       "photos/",
       0,
       {"sq_10x10_사진2.png", "sq_10x10_사진10.png", "sq_10x10_안쪽.png"},
       "사진 3장"},
      {"a photo given again, by itself or by a folder, is exported once",
       "export --out out --channel sq:10x10 photos photos/사진2.png ./photos//사진10.png "
       "--recursive photos/sub",
       0,
       {"sq_10x10_사진2.png", "sq_10x10_사진10.png", "sq_10x10_안쪽.png"},
       "여러 번 준 사진 3장은 한 번만"},
      {"-- ends the options",
       "export --out out --channel sq:10x10 -- -dash.png",
       0,
       {"sq_10x10_-dash.png"}},
      {"a folder without pictures is bad usage",
       "export --out out --channel sq:10x10 empty",
       2,
       {},
       "폴더에 사진이 없습니다: empty"},
      {"a missing photo fails, the others are saved",
       "export --out out --channel sq:10x10 a.png missing.png",
       1,
       {"sq_10x10_a.png"}},
      {"an unknown option is bad usage", "export --out out --frobnicate a.png", 2, {}},
      {"a channel without its value is bad usage", "export --out out a.png --channel", 2, {}},
      {"a value outside its choices is bad usage",
       "export --out out --naming sideways a.png",
       2,
       {}},
      {"a channel that does not read is bad usage", "export --out out --channel sq a.png", 2, {}},
      {"animate: options after a folder",
       "animate photos --out out/a.gif --size 8x8",
       0,
       {"a.gif"},
       "사진 2장"},
      {"a rerun with --recursive leaves the output folder inside the photos out",
       "export --out photos/out --channel sq:10x10 --recursive photos",
       0,
       {"sq_10x10_사진2.png", "sq_10x10_사진10.png", "sq_10x10_안쪽.png"},
       "폴더 photos: 사진 3장",
       "photos/out",
       2},
      {"export without a photo is bad usage",
       "export --out out --channel sq:10x10",
       2,
       {},
       "내보낼 사진이 없습니다"},
      {"animate: a folder without pictures is bad usage", "animate --out out/a.gif empty", 2, {}},
      {"animate: a rerun does not take its own GIF from the folder",
       "animate --out photos/a.gif --size 8x8 photos",
       0,
       {".hidden.png", "a.gif", "notes.txt", "sub/안쪽.png", "사진10.png", "사진2.png"},
       "폴더 photos: 사진 2장",
       "photos",
       2},
      {"animate: a negative delay is bad usage", "animate --out out/a.gif --delay -5 a.png", 2, {}},
      {"animate: an unreadable picture fails", "animate --out out/a.gif photos/notes.txt", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("command-line");
    lay_out_photos(dir.path());
    const fs::path said = dir.path() / "stderr.txt";
    const std::string command = "cd '" + dir.path().string() + "' && '" + QUILLO_CLI + "' " +
                                c.arguments + " >/dev/null 2>stderr.txt </dev/null";
    int status = 0;
    for (int run = 0; run < c.runs; ++run) status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << read_text(said);
    EXPECT_EQ(files_under(dir.path() / c.listed), c.written) << read_text(said);
    EXPECT_NE(read_text(said).find(c.said), std::string::npos) << read_text(said);
  }
}

TEST(CommandLine, HelpNamesTheExitCodes) {
  for (const char* sub : {"export", "animate"}) {
    ScratchDir dir("command-line-help");
    const fs::path out = dir.path() / "help.txt";
    const std::string command =
        std::string("'") + QUILLO_CLI + "' " + sub + " --help >'" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << sub;
    EXPECT_NE(read_text(out).find("0 all saved, 1 some failed, 2 bad usage"), std::string::npos)
        << sub;
  }
}

// A repeated option takes one value each time, in every sub-command; one
// that took several would take the photos after it. The help marks such an
// option with "..." after its value.
TEST(CommandLine, NoOptionTakesSeveralValues) {
  for (const char* sub : {"export", "animate", "info", "call"}) {
    ScratchDir dir("command-line-values");
    const fs::path out = dir.path() / "help.txt";
    const std::string command =
        std::string("'") + QUILLO_CLI + "' " + sub + " --help >'" + out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << sub;
    std::istringstream help(read_text(out));
    int options = 0;
    for (std::string line; std::getline(help, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      ++options;
      const std::string name_and_value = line.substr(0, line.find("  ", 4));
      EXPECT_EQ(name_and_value.find("..."), std::string::npos) << sub << ": " << line;
    }
    EXPECT_GT(options, 0) << sub;
  }
}

}  // namespace
}  // namespace quillo::cli
