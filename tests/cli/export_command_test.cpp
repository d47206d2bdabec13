// `export` from a terminal: options, the reply as JSON, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bridge/json.h"
#include "core/thumbs/export_fixtures.h"

namespace quillo::cli {
namespace {

using bridge::Json;
using namespace thumbs::export_fixtures;

// Runs the built export command through a shell and checks its exit code, what it prints and the
// pictures it writes. The first test takes one photo through channels given as options, built in,
// stored in a file and combined with a request; the second exports two photos that share a file
// name. Each run overwrites the same two capture files, so its output is read before the next run.
// The two colours fill opposite halves of a photo, so a sampled pixel tells which half or which
// photo it came from.
constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kBlue{10, 40, 230};

int run_cli(const std::string& arguments, const fs::path& stdout_file,
            const fs::path& stderr_file) {
  // Only the program and the capture files are quoted here; paths inside the arguments must arrive
  // already quoted.
  const std::string command = std::string("'") + QUILLO_CLI + "' export " + arguments + " >'" +
                              stdout_file.string() + "' 2>'" + stderr_file.string() +
                              "' </dev/null";
  const int status = std::system(command.c_str());
  // A run that did not exit normally gives -1, which no expected exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(ExportCli, ChannelOptionsJsonAndExitCodes) {
  ScratchDir dir("cli");
  const fs::path photo = dir.path() / "photo.png";
  write_png(photo, two_tone(30, 30, 15, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  const fs::path so = dir.path() / "stdout.txt";
  const fs::path se = dir.path() / "stderr.txt";

  // A channel name may hold colons; the reply is the command's own record.
  ASSERT_EQ(
      run_cli("--out '" + out.string() + "' --channel 'A:B:10x10:jpg:80' --naming suffix --json '" +
                  photo.string() + "'",
              so, se),
      0)
      << read_text(se);
  const Json result = Json::parse(read_text(so));
  EXPECT_EQ(result["ok"], 1);
  EXPECT_EQ(result["outDir"], out.string());
  // The last three fields are size, format and quality, which leaves A:B as the name. The colon
  // becomes an underscore in the file name.
  EXPECT_EQ(decode_rgba(out / "photo_A_B.jpg").width, 10u);
  // Progress goes to standard error, so standard output holds nothing but the JSON parsed above.
  EXPECT_NE(read_text(se).find("1/1\n"), std::string::npos) << read_text(se);

  // Built-in channels; a missing photo makes the run fail and is listed.
  const fs::path missing = dir.path() / "missing.png";
  // Two photos through two built-in channels make four jobs. The missing photo loses two of them,
  // hence 2/4 with two failures, and although it comes first the other photo is still saved.
  EXPECT_EQ(
      run_cli("--out '" + out.string() + "' '" + missing.string() + "' '" + photo.string() + "'",
              so, se),
      1);
  const std::string summary = read_text(so);
  EXPECT_NE(summary.find("완료: 2/4장 저장 (실패 2건)"), std::string::npos) << summary;
  EXPECT_NE(summary.find(missing.string()), std::string::npos);
  EXPECT_EQ(decode_rgba(out / "쿠팡+스마트스토어_1000x1000_photo.png").width, 1000u);
  EXPECT_EQ(decode_rgba(out / "자사몰_800x1000_photo.png").width, 800u);

  // A stored channel list (disabled channels left out) and a whole request
  // with its crops; FILE arguments add to its items.
  const fs::path presets = dir.path() / "presets.json";
  std::ofstream(presets) << Json::array({{{"id", "p"},
                                          {"name", "P"},
                                          {"width", 10},
                                          {"height", 10},
                                          {"format", "png"},
                                          {"quality", 100},
                                          {"enabled", true}},
                                         {{"id", "q"},
                                          {"name", "Q"},
                                          {"width", 10},
                                          {"height", 10},
                                          {"format", "png"},
                                          {"quality", 100},
                                          {"enabled", false}}})
                                .dump();
  const fs::path request = dir.path() / "request.json";
  // The crop is filed under the ratio 1:1, which is that of the 10x10 channel P. It starts at
  // column 15, where the blue half begins, and is 15 wide, so it holds no red.
  std::ofstream(request) << Json{
      {"items", Json::array({item(photo, {{"1:1", crop(15, 0, 15, 15)}})})},
      {"naming", "folder"}}.dump();
  const fs::path out2 = dir.path() / "out2";
  ASSERT_EQ(run_cli("--out '" + out2.string() + "' --channels '" + presets.string() +
                        "' --request '" + request.string() + "'",
                    so, se),
            0)
      << read_text(se);
  EXPECT_TRUE(near(pixel(decode_rgba(out2 / "P" / "photo_10x10.png"), 5, 5), kBlue));
  // Folder naming gives each exported channel its own folder, so a missing Q shows that the
  // disabled channel was skipped.
  EXPECT_FALSE(fs::exists(out2 / "Q"));

  // Without a WxH part the channel cannot be read, which is bad usage (2) and not a failed job
  // (1).
  EXPECT_EQ(
      run_cli("--out '" + out.string() + "' --channel 'noSize' '" + photo.string() + "'", so, se),
      2);
}

// The same rule the page previews: a second shoe.png gets a number, both
// files are on disk and the summary says which one was renamed.
TEST(ExportCli, PhotosOfOneNameKeepOneFileEach) {
  ScratchDir dir("cli-names");
  write_png(dir.path() / "a" / "shoe.png", two_tone(20, 20, 10, kRed, kBlue));
  // The colours are swapped against the first photo, so the left edge identifies the source.
  write_png(dir.path() / "b" / "shoe.png", two_tone(20, 20, 10, kBlue, kRed));
  const fs::path out = dir.path() / "out";
  const fs::path so = dir.path() / "stdout.txt";
  const fs::path se = dir.path() / "stderr.txt";
  // The -- ends the options, so both paths after it are read as photos.
  ASSERT_EQ(run_cli("--out '" + out.string() + "' --channel 'x:10x10' -- '" +
                        (dir.path() / "a" / "shoe.png").string() + "' '" +
                        (dir.path() / "b" / "shoe.png").string() + "'",
                    so, se),
            0)
      << read_text(se);
  const std::string summary = read_text(so);
  EXPECT_NE(summary.find("완료: 2/2장 저장"), std::string::npos) << summary;
  EXPECT_NE(summary.find("이름이 겹쳐 번호를 붙여 저장한 파일 1개"), std::string::npos) << summary;
  EXPECT_NE(summary.find("-> x_10x10_shoe (2).png"), std::string::npos) << summary;
  // Scaling 20 pixels to 10 moves the colour border from column 10 to 5, so column 2 is well
  // inside the left half: red for the photo given first, blue for the numbered one.
  EXPECT_TRUE(near(pixel(decode_rgba(out / "x_10x10_shoe.png"), 2, 5), kRed));
  EXPECT_TRUE(near(pixel(decode_rgba(out / "x_10x10_shoe (2).png"), 2, 5), kBlue));
}

}  // namespace
}  // namespace quillo::cli
