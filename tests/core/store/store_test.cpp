/*
 * Checks how settings and the two page sessions are kept on disk, one file per slot. The usual
 * path is write_slot() followed by read_contents(), which stands for the next start of the program
 * and returns the kept values, the names of the files it set aside and the session paths that can
 * no longer be read. The other tests put damaged, oversized or leftover files into the folder
 * first and check that one bad slot does not cost the others. The last test runs writers and a
 * reader together to show that a reader meets only whole files.
 */
#include "store/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/service/service_doubles.h"
#include "core/test_env.h"
#include "platform/paths.h"

namespace quillo::store {
namespace {

namespace fs = std::filesystem;
using service::testing::read_text;
using service::testing::TempFolder;
using service::testing::write_text;

Json parse(const std::string& text) { return Json::parse(text); }

class Store : public ::testing::Test {
 protected:
  // This is only a path: the first write_slot() call has to create the folder, and the first test
  // reads it while it does not exist.
  fs::path folder() const { return data_.path() / "com.quillo.thumbnail"; }
  TempFolder data_;
};

TEST_F(Store, NothingKeptReadsAsNothingAndSaysTheSettingsWereNeverWritten) {
  const Contents kept = read_contents(folder());
  EXPECT_EQ(kept.settings, Json::object());
  // An empty object alone could also mean settings that were saved empty, so this flag tells a
  // first start from a later one.
  EXPECT_FALSE(kept.settings_kept);
  EXPECT_TRUE(kept.thumbnail.is_null());
  EXPECT_TRUE(kept.animation.is_null());
  EXPECT_TRUE(kept.set_aside.empty());
}

TEST_F(Store, WhatIsWrittenComesBackAtTheNextStartUnchanged) {
  // Each settings value is text, even where that text is itself JSON, as the presets are here. The
  // store must return it as the same string and not parse it.
  const Json settings = {{"nimbet-thumbnail/presets/v1",
                          R"([{"id":"ch-1","name":"스토어","width":600,"height":600,)"
                          R"("format":"jpg","quality":85,"enabled":true}])"},
                         {"nimbet-thumbnail/naming/v1", "folder"}};
  const Json thumbnail = parse(R"({"photos":[{"path":"/x/사진.png","crops":{"1:1":{"x":0.5}}}]})");
  const Json animation = parse(R"({"project":{"title":"봄","scenes":[]}})");
  ASSERT_TRUE(write_slot(folder(), Slot::Settings, settings));
  ASSERT_TRUE(write_slot(folder(), Slot::ThumbnailSession, thumbnail));
  ASSERT_TRUE(write_slot(folder(), Slot::AnimationSession, animation));

  const Contents kept = read_contents(folder());
  EXPECT_TRUE(kept.settings_kept);
  EXPECT_EQ(kept.settings, settings);
  EXPECT_EQ(kept.thumbnail, thumbnail);
  EXPECT_EQ(kept.animation, animation);
  EXPECT_TRUE(kept.set_aside.empty());
  // Only the three files: nothing of the writes is left beside them.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder())) ++files;
  EXPECT_EQ(files, 3u);
}

TEST_F(Store, SlotsAreNamedAsThePageNamesThem) {
  EXPECT_EQ(slot_named("settings"), Slot::Settings);
  EXPECT_EQ(slot_named("thumbnail"), Slot::ThumbnailSession);
  EXPECT_EQ(slot_named("animation"), Slot::AnimationSession);
  // A name is matched against the known slots, so text with path parts never turns into a file
  // name.
  EXPECT_FALSE(slot_named("../settings"));
  EXPECT_FALSE(slot_named(""));
}

TEST_F(Store, SettingsThatAreNotTextPerKeyAreRefusedBeforeTheyReachTheDisk) {
  // Both values are valid JSON of the wrong shape: a settings value must be text, and a session
  // must be an object, not a list.
  EXPECT_FALSE(write_slot(folder(), Slot::Settings, parse(R"({"k":1})")));
  EXPECT_FALSE(write_slot(folder(), Slot::ThumbnailSession, parse("[1,2]")));
  EXPECT_FALSE(fs::exists(slot_file(folder(), Slot::Settings)));
}

// Each bad file: the slot reads as nothing kept, the other slots are
// untouched, and the file is moved aside under ".bad" with its bytes.
TEST_F(Store, ABadFileIsSetAsideAndTheRestIsKept) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The binary row gives its length of 11 because a plain literal would end at the leading zero
  // byte. In the UTF-8 row, C3 opens a two-byte character that 28 cannot complete. The last row
  // nests 5,000 lists, deeper than the reader accepts.
  const Case cases[] = {
      {"truncated", R"({"nimbet-thumbnail/naming/v1":"fol)"},
      {"empty", ""},
      {"binary", std::string("\x00\xff\xfe\x01garbage", 11)},
      {"an array", "[1,2,3]"},
      {"null", "null"},
      {"a number per key", R"({"nimbet-thumbnail/naming/v1":7})"},
      {"invalid UTF-8", "{\"k\":\"\xc3\x28\"}"},
      {"nested past the reader", std::string(5000, '[') + std::string(5000, ']')},
  };
  const Json animation = parse(R"({"project":{"title":"남는 것"}})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a folder, so a .bad file from the case before cannot satisfy the
    // checks below.
    fs::remove_all(folder());
    ASSERT_TRUE(write_slot(folder(), Slot::AnimationSession, animation));
    write_text(slot_file(folder(), Slot::Settings), c.bytes);

    const Contents kept = read_contents(folder());
    EXPECT_EQ(kept.settings, Json::object());
    EXPECT_TRUE(kept.settings_kept) << "the page's older copy must not come back over it";
    EXPECT_EQ(kept.animation, animation);
    ASSERT_EQ(kept.set_aside, std::vector<std::string>{"settings.json.bad"});
    EXPECT_FALSE(fs::exists(slot_file(folder(), Slot::Settings)));
    EXPECT_EQ(read_text(folder() / "settings.json.bad"), c.bytes);
    // Said once: the next start finds nothing bad.
    EXPECT_TRUE(read_contents(folder()).set_aside.empty());
  }
}

TEST_F(Store, ASessionLargerThanAnyOfOursIsSetAsideUnread) {
  ASSERT_TRUE(write_slot(folder(), Slot::ThumbnailSession, Json::object()));
  // Resizing grows the file to one byte past the limit without the test having to write that much.
  fs::resize_file(slot_file(folder(), Slot::ThumbnailSession), kMaxFileBytes + 1);
  const Contents kept = read_contents(folder());
  EXPECT_TRUE(kept.thumbnail.is_null());
  EXPECT_EQ(kept.set_aside, std::vector<std::string>{"session-thumbnail.json.bad"});
}

TEST_F(Store, AFolderWhereTheFileShouldBeIsReportedAndLeftAlone) {
  fs::create_directories(slot_file(folder(), Slot::AnimationSession) / "inside");
  const Contents kept = read_contents(folder());
  EXPECT_TRUE(kept.animation.is_null());
  ASSERT_EQ(kept.set_aside.size(), 1u);
  // Both outcomes pass: the folder may have been moved aside or may still be in place, but it has
  // to exist under one of the two names.
  EXPECT_TRUE(fs::is_directory(folder() / "session-animation.json.bad") ||
              fs::is_directory(slot_file(folder(), Slot::AnimationSession)));
}

TEST_F(Store, PathsTheSessionsNameAreCheckedAndTheGoneOnesSayWhy) {
  const fs::path here = data_.path() / "있는 사진.png";
  write_text(here, "x");
  const std::string gone = platform::path_to_utf8(data_.path() / "지운 사진.png");
  const std::string kept_path = platform::path_to_utf8(here);
  // The null, the number 5 and the text "odd" below are not records with paths, and the walk
  // through the sessions has to step over them.
  Json thumbnail = {{"photos", Json::array({{{"path", kept_path}}, {{"path", gone}}, nullptr, 5})}};
  Json animation = {{"project",
                     {{"sources", Json::array({{{"path", gone}, {"thumb", kept_path}}})},
                      {"scenes", Json::array({{{"src", kept_path}, {"thumb", gone}}, "odd"})}}}};
  ASSERT_TRUE(write_slot(folder(), Slot::ThumbnailSession, thumbnail));
  ASSERT_TRUE(write_slot(folder(), Slot::AnimationSession, animation));

  const auto paths = session_paths(thumbnail, animation);
  // Each of the two paths stands in three places across the sessions but is returned once, so a
  // file is not checked again for every use.
  EXPECT_EQ(paths, (std::vector<std::string>{kept_path, gone}));

  const Contents kept = read_contents(folder());
  ASSERT_EQ(kept.missing.size(), 1u);
  ASSERT_TRUE(kept.missing.contains(gone));
  EXPECT_TRUE(kept.missing[gone].get<std::string>().starts_with("파일 읽기 실패: "))
      << kept.missing[gone];
}

TEST_F(Store, AFileWithRecordsThePageCouldNotUseIsCopiedAsideAndStaysInPlace) {
  const Json settings = {{"nimbet-thumbnail/presets/v1", "[null,{}]"}};
  ASSERT_TRUE(write_slot(folder(), Slot::Settings, settings));
  // The store can read this file, but the page could not use its records. So it is copied and not
  // moved: the slot must still read the same afterwards.
  const auto copied = copy_aside(folder(), Slot::Settings);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "settings.json.bad");
  EXPECT_EQ(parse(read_text(folder() / "settings.json.bad")), settings);
  EXPECT_EQ(read_contents(folder()).settings, settings);
  EXPECT_FALSE(copy_aside(folder(), Slot::AnimationSession)) << "nothing there to copy";
}

TEST_F(Store, LeftoversOfAKilledWriterAreRemovedAtTheNextStart) {
  ASSERT_TRUE(write_slot(folder(), Slot::Settings, Json::object()));
  // The name carries the id of the process that was writing. That process has ended and can never
  // finish the file, so reading the contents removes it.
  const fs::path leftover =
      folder() / (".quillo-" + std::to_string(::quillo::testing::ended_process_id()) + "-0.part");
  write_text(leftover, "{\"half");
  read_contents(folder());
  EXPECT_FALSE(fs::exists(leftover));
}

// Two writers at once (two copies of the program, or two writes of one),
// and a reader that starts meanwhile: every read finds one whole file.
TEST_F(Store, WritersAtTheSameTimeNeverLeaveATornOrMixedFile) {
  // Each record holds 200 paths of 200 equal letters, about 40,000 characters, so a file mixed
  // from two writers would show both letters.
  const auto record = [](char fill) {
    Json photos = Json::array();
    for (int i = 0; i < 200; ++i) photos.push_back({{"path", std::string(200, fill)}});
    return Json{{"photos", photos}};
  };
  const Json a = record('a');
  const Json b = record('b');
  // Written before the threads start, so the reader has a file to find from its first pass.
  ASSERT_TRUE(write_slot(folder(), Slot::ThumbnailSession, a));
  std::atomic<bool> stop{false};
  std::atomic<int> failed_writes{0};
  const auto writer = [&](const Json& value) {
    for (int i = 0; i < 60; ++i) {
      if (!write_slot(folder(), Slot::ThumbnailSession, value)) ++failed_writes;
    }
  };
  std::thread first(writer, std::cref(a));
  std::thread second(writer, std::cref(b));
  int reads = 0;
  int torn = 0;
  std::thread reader([&] {
    while (!stop) {
      const std::string text = read_text(slot_file(folder(), Slot::ThumbnailSession));
      if (text.empty()) continue;  // the moment of a rename on some systems
      // With exceptions off, bad text gives a discarded value. A parse error thrown here would
      // leave the thread function and end the whole test program.
      const Json seen = Json::parse(text, nullptr, false);
      if (seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  first.join();
  second.join();
  // The reader is stopped only after both writers have ended, so its reads overlap their writes
  // throughout.
  stop = true;
  reader.join();
  EXPECT_EQ(failed_writes, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "reads that found a torn or mixed file";
  // Which writer comes last is up to the scheduler, so either record is right, as long as it is
  // whole.
  const Json last = read_contents(folder()).thumbnail;
  EXPECT_TRUE(last == a || last == b);
}

}  // namespace
}  // namespace quillo::store
