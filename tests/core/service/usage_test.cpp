/*
 * Checks the usage report that goes out at most once a day: when it is due, what it sends and
 * which files it keeps. The tests point the data folder and the update address at temporary places
 * through environment guards, call usage_ping() or one of its helpers, and read the files back.
 * Two small files are the shared state: last-ping holds the time that decides whether a report is
 * due, and install-id holds the id sent with it. Tests about the day boundary replace the clock,
 * so they can stand exactly one second before it. The later tests cover a folder that cannot be
 * used and a server that is slow or absent.
 */
#include "service/usage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "quillo/build_config.h"
#include "service/banner.h"
#include "service/clock.h"
#include "service_doubles.h"

namespace quillo::service {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The order of the members matters: data_home_ is built from data_, and destruction runs
// backwards, so the address guard goes before the server and the server before the folder.
class UsageReport : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.routes().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "text/plain");
    });
    server_.start();
    // The origin is read after start(), which is why this guard is an optional filled here instead
    // of a member built with the others.
    update_url_.emplace("QUILLO_UPDATE_URL", server_.origin());
  }
  fs::path folder() const { return data_.path() / build::kAppIdentifier; }

  TempFolder data_;
  ScopedEnv data_home_{::quillo::testing::kDataHomeVariable, data_.path().string()};
  FakeServer server_;
  std::optional<ScopedEnv> update_url_;
};

TEST_F(UsageReport, ReportsOnFirstStartThenOncePerDay) {
  constexpr std::uint64_t kFirst = 1'800'000'000;
  std::uint64_t now = kFirst;
  // The lambda holds now by reference, so each later assignment to now moves the program's clock.
  ClockOverride clock([&] { return now; });

  EXPECT_EQ(usage_ping(), PingOutcome::Sent);
  const std::string id = read_text(folder() / "install-id");
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << id;
  EXPECT_EQ(read_text(folder() / "last-ping"), std::to_string(kFirst));

  // Sent does not prove arrival, since an unreachable server gives it too, so the request is
  // checked on the server's side.
  const auto first = server_.wait_for("/ping", 1);
  ASSERT_EQ(first.size(), 1u);
  // Comparing whole multimaps also fails on an extra or repeated parameter, so nothing beyond
  // these three values may be sent.
  const std::multimap<std::string, std::string> expected = {
      {"id", id}, {"v", build::kVersion}, {"e", "banner"}};
  EXPECT_EQ(first[0].params, expected);

  // One second short of a day is not due, and the stored time must stay at kFirst: moving it on
  // every start would postpone the next report again and again.
  now = kFirst + 86'399;
  EXPECT_EQ(usage_ping(), PingOutcome::NotDue);
  EXPECT_EQ(read_text(folder() / "last-ping"), std::to_string(kFirst));

  now = kFirst + 86'400;
  EXPECT_EQ(usage_ping(), PingOutcome::Sent);
  EXPECT_EQ(read_text(folder() / "last-ping"), std::to_string(now));
  // The second report reuses the id of the first, so one installation keeps one id.
  EXPECT_EQ(read_text(folder() / "install-id"), id);
  EXPECT_EQ(server_.wait_for("/ping", 2).size(), 2u);
}

TEST_F(UsageReport, StoredTimeDecidesWhetherAReportIsDue) {
  constexpr std::uint64_t kNow = 1'800'000'000;
  ClockOverride clock([] { return kNow; });
  // The rows with a plus sign or with blanks around the number hold recent times, so NotDue proves
  // that they were read: an unreadable value counts as no stored time and gives Sent. A difference
  // of 86,399 seconds still waits, 86,400 does not.
  const struct {
    std::string stored;
    PingOutcome outcome;
  } cases[] = {
      {std::to_string(kNow + 5'000), PingOutcome::NotDue},  // clock set back: wait a day past it
      {"+" + std::to_string(kNow - 100), PingOutcome::NotDue},
      {" " + std::to_string(kNow - 86'399) + "\r\n", PingOutcome::NotDue},
      {std::to_string(kNow - 86'400), PingOutcome::Sent},
      {"yesterday", PingOutcome::Sent},
      {"-5", PingOutcome::Sent},
      {"12 34", PingOutcome::Sent},
      {"", PingOutcome::Sent},
      {"99999999999999999999999", PingOutcome::Sent},  // beyond 64 bits: unreadable
  };
  for (const auto& c : cases) {
    write_text(folder() / "last-ping", c.stored);
    EXPECT_EQ(usage_ping(), c.outcome) << '"' << c.stored << '"';
    // A sent report replaces the text with the current time, while one that is not due leaves the
    // bytes alone, padding included.
    const std::string after = read_text(folder() / "last-ping");
    EXPECT_EQ(after, c.outcome == PingOutcome::Sent ? std::to_string(kNow) : c.stored);
  }
}

TEST_F(UsageReport, StoredIdKeptOnlyWhenValidAfterTrimming) {
  // A valid id has exactly 16 letters or digits once the blanks around it are gone. Rows with 15
  // or 17 characters, a hyphen or an inner space fail, and so does the one ending in an accented
  // letter, which takes two bytes in UTF-8.
  const struct {
    std::string stored;
    bool kept;
  } cases[] = {
      {"abcdefghij012345", true},  {"  AbCdEfGhIj012345\n", true}, {"\tabcdefghij012345\r\n", true},
      {"abcdefghij01234", false},  {"abcdefghij0123456", false},   {"abcdefgh-1234567", false},
      {"abcdefgh 1234567", false}, {"abcdefghij01234é", false},    {"", false},
  };
  for (const auto& c : cases) {
    write_text(folder() / "install-id", c.stored);
    const auto id = install_id();
    ASSERT_TRUE(id) << c.stored;
    const std::string after = read_text(folder() / "install-id");
    if (c.kept) {
      EXPECT_EQ(*id, std::string(trim(c.stored)));
      EXPECT_EQ(after, c.stored) << "a valid id must not be rewritten";
    } else {
      EXPECT_TRUE(is_valid_install_id(*id)) << *id;
      EXPECT_NE(*id, c.stored);
      // The new id must also be on disk, or the next start would make yet another one.
      EXPECT_EQ(after, *id);
    }
  }
}

TEST(InstallId, NearbySeedsGiveDifferentIds) {
  // Two installs started in the same nanosecond differ only in the address
  // part of the seed; the generator must spread that.
  const std::uint64_t base = 1'800'000'000'000'000'000;
  EXPECT_NE(make_install_id(base), make_install_id(base ^ (1ull << 17)));
  EXPECT_NE(make_install_id(base), make_install_id(base + 1));
  // The seeds 1 and all ones are the extremes: few or all bits set must still give a well-formed
  // id.
  for (const std::uint64_t seed : {base, base + 1, std::uint64_t{1}, ~std::uint64_t{0}}) {
    EXPECT_TRUE(is_valid_install_id(make_install_id(seed)));
  }
}

TEST(Edition, FollowsTheIdentifierSuffix) {
  EXPECT_EQ(edition("com.quillo.thumbnail"), "banner");
  EXPECT_EQ(edition("com.quillo.thumbnail.nb"), "nobanner");
  // The suffix counts only at the very end of the identifier, so one more letter makes it the
  // ordinary edition again.
  EXPECT_EQ(edition("com.quillo.thumbnail.nbx"), "banner");
}

TEST(UsageFolder, UnusableFolderMeansNoReportAndNoId) {
  TempFolder temp;
  // A regular file stands where the data home should be, so no folder can be created below it.
  const fs::path blocker = temp.path() / "not-a-folder";
  write_text(blocker, "x");
  ScopedEnv data_home(::quillo::testing::kDataHomeVariable, blocker.string());
  EXPECT_FALSE(usage_folder());
  EXPECT_FALSE(install_id());
  EXPECT_EQ(usage_ping(), PingOutcome::NoFolder);
  run_usage_report();  // must stay silent
}

#ifndef _WIN32  // HOME and XDG_DATA_HOME are this system's
TEST(UsageFolder, NoHomeMeansNoFolderRatherThanASharedOne) {
  // The guards come first and the variables are removed after them, so during the test both are
  // absent, not just empty.
  ScopedEnv home("HOME", "");
  ::unsetenv("HOME");
  ScopedEnv data_home("XDG_DATA_HOME", "");
  ::unsetenv("XDG_DATA_HOME");
  // Set while there is no home: reports and banners must not reach it.
  FakeServer server;
  server.start();
  ScopedEnv update_url("QUILLO_UPDATE_URL", server.origin());
  ScopedEnv origin("QUILLO_BANNER_ORIGIN", server.origin() + "/");
  EXPECT_FALSE(usage_folder());
  EXPECT_EQ(usage_ping(), PingOutcome::NoFolder);
  EXPECT_EQ(banner_seen("a.png"), SeenOutcome::NoFolder);
}
#endif

TEST(UsageReportStart, ReturnsBeforeTheServerAnswers) {
  // The server holds the report until released. If the start hook waited
  // for the network, it would still be inside run_usage_report() here.
  TempFolder data;
  ScopedEnv data_home(::quillo::testing::kDataHomeVariable, data.path().string());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> answered{false};
  FakeServer server;
  server.routes().Get("/ping", [&](const httplib::Request&, httplib::Response& res) {
    // The limit lets the handler finish even if the test never gets as far as releasing it.
    released.wait_for(std::chrono::seconds(20));
    answered = true;
    res.set_content("", "text/plain");
  });
  server.start();
  ScopedEnv update_url("QUILLO_UPDATE_URL", server.origin());

  run_usage_report();
  EXPECT_FALSE(answered.load());
  // The time is on disk while the answer is still held back, so it is stored without waiting for
  // the server.
  EXPECT_TRUE(fs::exists(data.path() / build::kAppIdentifier / "last-ping"));
  release.set_value();
  EXPECT_EQ(server.wait_for("/ping", 1).size(), 1u);
}

TEST(UsageReportStart, UnreachableServerIsSilent) {
  TempFolder data;
  ScopedEnv data_home(::quillo::testing::kDataHomeVariable, data.path().string());
  // Port 9 on loopback: nothing listens, the connection is refused.
  ScopedEnv update_url("QUILLO_UPDATE_URL", "http://127.0.0.1:9");
  EXPECT_EQ(usage_ping(), PingOutcome::Sent);
  EXPECT_EQ(usage_ping(), PingOutcome::NotDue) << "a failed report still waits a day";
}

}  // namespace
}  // namespace quillo::service
