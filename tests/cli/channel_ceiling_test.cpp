// A channel's file-size ceiling on the command line: MAXSIZE in `--channel`
// and maxBytes in a `--channels` file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "bridge/json.h"
#include "cli/channel_text.h"
#include "core/thumbs/export_fixtures.h"

namespace quillo::cli {
namespace {

using bridge::Json;
using namespace thumbs::export_fixtures;

// Checks a channel's size ceiling at three levels: the size text alone, the whole --channel value,
// and the built program run through a shell. The first two tests call the parsers in process with
// tables of accepted and refused texts. The last goes through run_cli, whose two capture files are
// overwritten by each run, so a run's output has to be checked before the next one starts. Its
// runs share one scratch folder and one photo.
TEST(ParseByteSize, UnitsInThousandsWholeBytesOnly) {
  // Units are decimal, so 1.5MB is 1.5 x 1000000 = 1500000. The result must be a whole number of
  // bytes: 0.5KB gives 500, but 0.0005KB would be half a byte and is refused. 4294967295 is the
  // largest 32-bit value, so one more is refused. Zero is a parsed value, distinct from nullopt.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"2MB", 2000000},        {"500KB", 500000},   {"500kb", 500000},    {"150000", 150000},
      {"150000B", 150000},     {"1.5MB", 1500000},  {"0.5KB", 500},       {"4GB", 4000000000u},
      {"4294967295", 4294967295u},                  {"0", 0},
      // Negative, fractional bytes, huge, not a number, no number, odd units.
      {"-5MB", std::nullopt},  {"1.5B", std::nullopt}, {"0.0005KB", std::nullopt},
      {"5GB", std::nullopt},   {"4294967296", std::nullopt},
      {"99999999999999999999MB", std::nullopt},     {"abc", std::nullopt},
      {"MB", std::nullopt},    {"", std::nullopt},  {"2 MB", std::nullopt},
      {"2MiB", std::nullopt},  {"1e6", std::nullopt}, {"1.2.3MB", std::nullopt},
      {".5MB", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(parse_byte_size(text), bytes) << text;
}

TEST(ParseChannel, EveryFormFromTheRight) {
  struct Case {
    const char* text;
    Json channel;  // null: refused
    const char* said = "";
  };
  const Json none = nullptr;
  // Fields are taken from the right, so A:B:1000x1000:png:100:500KB gives up its last four fields
  // and leaves A:B as the name. An omitted format becomes png and an omitted quality 100, while an
  // omitted ceiling leaves no maxBytes key, which the whole-object comparison below would notice.
  // A ceiling needs a quality before it: in sq:10x10:jpg:2MB the size stands in the quality's
  // place and is refused.
  const Case cases[] = {
      {"sq:10x10", {{"name", "sq"}, {"width", 10}, {"height", 10}, {"format", "png"}, {"quality", 100}}},
      {"sq:10x10:jpg", {{"name", "sq"}, {"width", 10}, {"height", 10}, {"format", "jpg"}, {"quality", 100}}},
      {"sq:10x10:jpg:80", {{"name", "sq"}, {"width", 10}, {"height", 10}, {"format", "jpg"}, {"quality", 80}}},
      {"sq:10x10:jpg:80:2MB",
       {{"name", "sq"}, {"width", 10}, {"height", 10}, {"format", "jpg"}, {"quality", 80}, {"maxBytes", 2000000}}},
      {"A:B:1000x1000:png:100:500KB",
       {{"name", "A:B"}, {"width", 1000}, {"height", 1000}, {"format", "png"}, {"quality", 100}, {"maxBytes", 500000}}},
      {"sq:10x10:jpg:80:-1MB", none, "MAXSIZE expects a size such as 2MB or 500KB"},
      {"sq:10x10:jpg:80:1.5B", none, "got \"1.5B\""},
      {"sq:10x10:jpg:80:9GB", none, "at most 4294967295 bytes"},
      {"sq:10x10:jpg:80:big", none, "got \"big\""},
      {"sq:10x10:jpg:80:", none, "got \"\""},
      {"sq:10x10:jpg:2MB", none, "--channel expects NAME:WxH[:png|jpg[:QUALITY[:MAXSIZE]]]"},
      {"10x10:jpg:80:2MB", none, "--channel expects"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_channel(c.text);
    if (c.channel.is_null()) {
      // ASSERT ends the test here, so error() is read only once the parse is known to have failed.
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_NE(parsed.error().find(c.said), std::string::npos) << c.text << ": " << parsed.error();
    } else {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, c.channel) << c.text;
    }
  }
}

int run_cli(const std::string& arguments, const fs::path& stdout_file, const fs::path& stderr_file) {
  // The arguments are pasted in as they are, so callers quote their own paths. Input comes from
  // /dev/null so that the program cannot wait on the terminal.
  const std::string command = std::string("'") + QUILLO_CLI + "' export " + arguments + " >'" +
                              stdout_file.string() + "' 2>'" + stderr_file.string() + "' </dev/null";
  const int status = std::system(command.c_str());
  // -1 lies outside the 0 to 255 of real exit codes, so a run that did not end normally matches no
  // expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(ExportCli, CeilingsFromTheCommandLineAndTheStoredList) {
  ScratchDir dir("cli-ceiling");
  const fs::path photo = dir.path() / "photo.png";
  // The photo already has the channels' 80x80 size, and noise compresses badly, which is what
  // makes the ceilings bite.
  write_png(photo, noise(80, 80, 5));
  const fs::path so = dir.path() / "stdout.txt";
  const fs::path se = dir.path() / "stderr.txt";

  // A JPEG of noise at 95 is far over 5KB; the file written is not.
  const fs::path out = dir.path() / "out";
  ASSERT_EQ(run_cli("--out '" + out.string() + "' --channel 'n:80x80:jpg:95:5KB' --json '" +
                        photo.string() + "'",
                    so, se),
            0)
      << read_text(se);
  const Json result = Json::parse(read_text(so));
  ASSERT_EQ(result["ceilings"].size(), 1u);
  EXPECT_EQ(result["ceilings"][0]["maxBytes"], 5000);
  EXPECT_EQ(result["ceilings"][0]["lowered"], 1);
  EXPECT_LE(fs::file_size(out / "n_80x80_photo.jpg"), 5000u);

  // A ceiling no file can meet fails the job with the sentence; nothing is written.
  const fs::path out2 = dir.path() / "out2";
  // 1 means that a job failed; the malformed size further down must give 2 instead.
  EXPECT_EQ(run_cli("--out '" + out2.string() + "' --channel 'n:80x80:jpg:95:100B' '" +
                        photo.string() + "'",
                    so, se),
            1);
  // A failed job is reported in the summary on standard output, while a usage error goes to
  // standard error.
  EXPECT_NE(read_text(so).find("파일 용량을 100B 이하로 줄일 수 없습니다"), std::string::npos)
      << read_text(so);
  EXPECT_FALSE(fs::exists(out2 / "n_80x80_photo.jpg"));

  // Bad MAXSIZE: usage error, nothing run.
  EXPECT_EQ(run_cli("--out '" + out2.string() + "' --channel 'n:80x80:jpg:95:-3KB' '" +
                        photo.string() + "'",
                    so, se),
            2);
  EXPECT_NE(read_text(se).find("got \"-3KB\""), std::string::npos) << read_text(se);

  // The stored list: a channel with maxBytes, one without (an older list's
  // entry), and a disabled one whose bad value is never read.
  const auto preset = [](const char* id, const char* format, int quality) {
    // The id doubles as the name, which is why the files below begin with capped_ and old_.
    return Json{{"id", id},       {"name", id},          {"width", 80}, {"height", 80},
                {"format", format}, {"quality", quality}, {"enabled", true}};
  };
  Json capped = preset("capped", "png", 100);
  // With a palette of up to 256 colours, 80x80 pixels need about 6400 index bytes plus at most 768
  // for the colours, so 12000 is within reach of a PNG.
  capped["maxBytes"] = 12000;
  Json disabled = preset("off", "png", 100);
  disabled["enabled"] = false;
  disabled["maxBytes"] = -1;
  const fs::path presets = dir.path() / "presets.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(presets) << Json::array({capped, preset("old", "jpg", 90), disabled}).dump();
  const fs::path out3 = dir.path() / "out3";
  ASSERT_EQ(run_cli("--out '" + out3.string() + "' --channels '" + presets.string() + "' --json '" +
                        photo.string() + "'",
                    so, se),
            0)
      << read_text(se);
  const Json stored = Json::parse(read_text(so));
  // Of three stored channels only capped reports a ceiling: old has none and off is disabled.
  ASSERT_EQ(stored["ceilings"].size(), 1u);
  EXPECT_EQ(stored["ceilings"][0]["palette"], Json::array({photo.string()}));
  EXPECT_LE(fs::file_size(out3 / "capped_80x80_photo.png"), 12000u);
  EXPECT_TRUE(fs::exists(out3 / "old_80x80_photo.jpg"));

  // A bad stored ceiling names its place in the file.
  for (const Json& bad : {Json(-1), Json(2.5), Json(1e13), Json("2MB")}) {
    capped["maxBytes"] = bad;
    // Here capped comes second, so the message must point at index [1].
    std::ofstream(presets) << Json::array({preset("old", "jpg", 90), capped}).dump();
    EXPECT_EQ(run_cli("--out '" + out3.string() + "' --channels '" + presets.string() + "' '" +
                          photo.string() + "'",
                      so, se),
              2)
        << bad;
    EXPECT_NE(read_text(se).find(presets.string() + ": [1].maxBytes: expected an integer"),
              std::string::npos)
        << read_text(se);
  }
}

}  // namespace
}  // namespace quillo::cli
