/*
 * Checks the banner calls end to end: cutting an image path down to a bare name, reporting a name
 * once per Korean day, building click addresses and fetching the list. The fixture points the
 * server override at a loopback FakeServer and the data folder at a temporary one, so a report
 * shows up in the server's log and the day's names in a file the test can read. Tests change the
 * clock, the stored file or the list reply, then compare results, file text and logged queries.
 * Some go through bridge::dispatch instead, to see the reply a command gives.
 */
#include "service/banner.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge/command_table.h"
#include "quillo/build_config.h"
#include "service/clock.h"
#include "service/usage.h"
#include "service_doubles.h"

namespace quillo::service {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Either separator ends a folder part, and outer whitespace is trimmed. A name of 120 characters
// passes and one of 121 gives an empty string, as do inner blanks, query characters and bytes
// outside ASCII; a bad name is refused whole, not shortened or escaped.
TEST(BannerName, KeepsTheLastPartWhenItIsPlain) {
  const std::string longest(120, 'a');
  const struct {
    std::string image;
    std::string name;
  } cases[] = {
      {"spring.png", "spring.png"},
      {"C:\\Users\\me\\banners\\spring_2-1.jpg", "spring_2-1.jpg"},
      {"/srv/quillo/banner/Spring.WEBP", "Spring.WEBP"},
      {"mixed/sep\\a.gif", "a.gif"},
      {"  padded.png \n", "padded.png"},
      {longest, longest},
      {longest + "a", ""},
      {"with blank.png", ""},
      {"봄세일.png", ""},
      {"caf\xC3\xA9.png", ""},
      {"a?b=1.png", ""},
      {"a&id=x.png", ""},
      {"folder/", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(banner_name(c.image), c.name) << c.image;
}

TEST(BannerDay, TurnsAtMidnightInKorea) {
  // 15:00 UTC is midnight in UTC+9.
  EXPECT_EQ(banner_day(0), 0u);
  // The nine-hour shift is 32,400 seconds: 54,000 + 32,400 = 86,400, exactly one day, so one
  // second less still counts as day 0.
  EXPECT_EQ(banner_day(54'000 - 1), 0u);
  EXPECT_EQ(banner_day(54'000), 1u);
  EXPECT_EQ(banner_day(20'000 * 86'400ull + 54'000), 20'001u);
}

// The base needs its leading ::, because plain testing in this namespace means the doubles' own
// namespace. data_ has to stay above data_home_, whose initializer calls data_.path().
class BannerServer : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.routes().Get("/quillo/seen.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    server_.routes().Get("/quillo/banner/banner.json",
                         [this](const httplib::Request&, httplib::Response& res) {
                           // Status and body are read at request time, so a test can change them
                           // after the server has started.
                           res.status = list_status_;
                           res.set_content(list_body_, "application/json");
                         });
    server_.start();
    // The port is known only after start(), hence the optional. With the trailing slash here, the
    // click address checked below also proves that joining does not double it.
    origin_.emplace("QUILLO_BANNER_ORIGIN", server_.origin() + "/");
  }
  fs::path seen_file() const { return data_.path() / build::kAppIdentifier / "banner-seen"; }

  TempFolder data_;
  ScopedEnv data_home_{::quillo::testing::kDataHomeVariable, data_.path().string()};
  FakeServer server_;
  std::optional<ScopedEnv> origin_;
  int list_status_ = 200;
  std::string list_body_;
};

TEST_F(BannerServer, SeenReportedOncePerNamePerKoreanDay) {
  constexpr std::uint64_t kDay = 20'500;
  // Adding nine hours to this time gives exactly 20,500 days, so the test begins on the first
  // second of that Korean day.
  std::uint64_t now = kDay * 86'400 - 32'400;  // 00:00 in UTC+9
  ClockOverride clock([&] { return now; });

  EXPECT_EQ(banner_seen("a.png"), SeenOutcome::Sent);
  EXPECT_EQ(banner_seen("C:\\banners\\a.png"), SeenOutcome::AlreadyToday);
  EXPECT_EQ(banner_seen("b.jpg"), SeenOutcome::Sent);
  now += 86'399;  // 23:59:59, still the same day
  EXPECT_EQ(banner_seen("a.png"), SeenOutcome::AlreadyToday);
  // The path form of a.png was reduced to the same name, so the file holds it once: the day
  // number, then one name per line, with no newline at the end.
  EXPECT_EQ(read_text(seen_file()), std::to_string(kDay) + "\na.png\nb.jpg");

  // Reports reach the server in the background, so the test waits for the log instead of reading
  // it at once.
  const auto reports = server_.wait_for("/quillo/seen.php", 2);
  ASSERT_EQ(reports.size(), 2u);
  const std::string id = *install_id();
  std::set<std::string> names;  // the pool may send them in either order
  for (const auto& report : reports) {
    const std::string name = report.params.find("b")->second;
    names.insert(name);
    // Comparing the whole multimap catches an extra or repeated parameter as well as a wrong one.
    const std::multimap<std::string, std::string> expected = {
        {"b", name}, {"a", "thumbnail"}, {"id", id}, {"v", build::kVersion}};
    EXPECT_EQ(report.params, expected);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.png", "b.jpg"}));

  now += 1;  // next day: earlier names are dropped
  EXPECT_EQ(banner_seen("b.jpg"), SeenOutcome::Sent);
  EXPECT_EQ(read_text(seen_file()), std::to_string(kDay + 1) + "\nb.jpg");
  // The log is never cleared, so 3 means the two earlier reports and one new one.
  EXPECT_EQ(server_.wait_for("/quillo/seen.php", 3).size(), 3u);
}

TEST_F(BannerServer, StoredFileReadByItsFirstLine) {
  constexpr std::uint64_t kDay = 20'500;
  ClockOverride clock([] { return kDay * 86'400; });
  const std::string today = std::to_string(banner_day(kDay * 86'400));
  // The rows show when stored names still count. Today's number on the first line keeps them, even
  // with CRLF endings; 20000, garbage or an empty file counts as another day, so the file is
  // started over and the old x.png is gone.
  const struct {
    std::string stored;
    SeenOutcome outcome;
    std::string after;
  } cases[] = {
      {today + "\r\nx.png\r\na.png", SeenOutcome::AlreadyToday, today + "\r\nx.png\r\na.png"},
      {today + "\nx.png", SeenOutcome::Sent, today + "\nx.png\na.png"},
      {"20000\na.png\nx.png", SeenOutcome::Sent, today + "\na.png"},
      {"garbage", SeenOutcome::Sent, today + "\na.png"},
      {"", SeenOutcome::Sent, today + "\na.png"},
  };
  for (const auto& c : cases) {
    write_text(seen_file(), c.stored);
    EXPECT_EQ(banner_seen("a.png"), c.outcome) << c.stored;
    EXPECT_EQ(read_text(seen_file()), c.after) << c.stored;
  }
}

TEST_F(BannerServer, RefusedNameLeavesNoTrace) {
  for (const std::string& image :
       {std::string("봄 세일.png"), std::string(121, 'x'), std::string("a b.png")}) {
    EXPECT_EQ(banner_seen(image), SeenOutcome::Refused);
    EXPECT_EQ(banner_click_url(image), "");
  }
  EXPECT_FALSE(fs::exists(seen_file()));
}

TEST_F(BannerServer, CommandsAnswerThroughTheTable) {
  bridge::NullEventSink events;
  const auto seen = bridge::dispatch("banner_seen", {{"image", "C:/ads/x.png"}}, events);
  ASSERT_TRUE(seen);
  // The command answers null, not the outcome, when the report was sent.
  EXPECT_TRUE(seen->is_null());
  EXPECT_EQ(server_.wait_for("/quillo/seen.php", 1).size(), 1u);

  const auto click = bridge::dispatch("banner_click_url", {{"image", "/ads/x.png"}}, events);
  ASSERT_TRUE(click);
  EXPECT_EQ(*click, server_.origin() + "/quillo/go.php?b=x.png&a=thumbnail&id=" + *install_id() +
                        "&v=" + build::kVersion);
  // A refused name is a successful reply holding an empty string, while the missing argument below
  // is an error.
  const auto refused = bridge::dispatch("banner_click_url", {{"image", "한글.png"}}, events);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "");

  const auto missing = bridge::dispatch("banner_seen", bridge::Json::object(), events);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("`image`"), std::string::npos) << missing.error();

  EXPECT_EQ(bridge::find_command("banner_fetch")->mode, bridge::Mode::Background);
  EXPECT_EQ(bridge::find_command("banner_seen")->mode, bridge::Mode::Blocking);
}

TEST_F(BannerServer, ListSizeLimitIsExact) {
  // 13 is the length of the fixed text: 12 characters up to and including the comma, plus the
  // closing brace. The comma before the brace makes this invalid JSON, yet the body must come back
  // unchanged.
  list_body_ = "{\"items\":[]," + std::string(kBannerListLimit - 13, ' ') + "}";
  ASSERT_EQ(list_body_.size(), kBannerListLimit);
  const auto exact = banner_fetch();
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(*exact, list_body_);

  list_body_ += " ";
  const auto over = banner_fetch();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "배너 목록이 너무 큽니다");
}

TEST_F(BannerServer, InvalidUtf8ReplacedAndGrowthCounted) {
  list_body_ = "{\"tip\":\"\xFF\"}";
  const auto text = banner_fetch();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"tip\":\"\xEF\xBF\xBD\"}");

  // Each stray byte becomes three: the text outgrows the limit though the
  // bytes on the wire did not.
  list_body_ = std::string(kBannerListLimit - 2, ' ') + "\xFF";
  // Limit - 2 spaces and one stray byte are limit - 1 bytes received, but limit + 1 after the
  // three-byte replacement, so the size has to be checked on the repaired text.
  const auto grown = banner_fetch();
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error(), "배너 목록이 너무 큽니다");
}

TEST_F(BannerServer, BadStatusNamesCodeAndReason) {
  const struct {
    int status;
    std::string message;
  } cases[] = {
      {404, "배너 목록을 받지 못했습니다 (404 Not Found)"},
      {503, "배너 목록을 받지 못했습니다 (503 Service Unavailable)"},
      {302, "배너 목록을 받지 못했습니다 (302 Found)"},  // redirect with no Location
  };
  for (const auto& c : cases) {
    // An error page longer than the list may be is still an error page.
    for (const std::size_t body : {std::size_t{2}, kBannerListLimit + 1}) {
      list_status_ = c.status;
      list_body_ = std::string(body, ' ');
      bridge::NullEventSink events;
      const auto reply = bridge::dispatch("banner_fetch", bridge::Json::object(), events);
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), c.message) << "body of " << body << " bytes";
    }
  }
}

TEST(BannerFetch, UnreachableServerGivesTheClientsText) {
  // Relies on nothing listening on port 9 of this machine.
  ScopedEnv origin("QUILLO_BANNER_ORIGIN", "http://127.0.0.1:9");
  const auto reply = banner_fetch();
  ASSERT_FALSE(reply);
  EXPECT_FALSE(reply.error().empty());
  // The client's own error is passed through, without the banner wording used for bad statuses and
  // oversized lists.
  EXPECT_EQ(reply.error().find("배너"), std::string::npos) << reply.error();
}

}  // namespace
}  // namespace quillo::service
