// The page's two update operations as both hosts run them: off the
// caller's thread, with "update-progress" events, and the Korean texts the
// page shows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "../core/service/service_doubles.h"
#include "host/page_response.h"
#include "host/shell_ops.h"
#include "serve/raw_socket.h"
#include "serve/server.h"
#include "service/server_addresses.h"
#include "service/update_session.h"
#include "service/updater.h"

namespace {

using quillo::bridge::Json;
using quillo::bridge::Reply;
using namespace quillo::service::testing;
namespace fs = std::filesystem;
namespace host = quillo::host;
namespace service = quillo::service;

class RecordingEvents final : public quillo::bridge::EventSink {
 public:
  bool emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
    return true;
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Replies arrive on another thread; this waits for one, or gives up.
class ReplyBox {
 public:
  std::function<void(Reply)> callback() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      arrived_.notify_all();
    };
  }
  std::optional<Reply> wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return !replies_.empty(); })) return std::nullopt;
    return replies_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Reply> replies_;
};

class UpdateOps : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_.dump(), "application/json");
    });
    server_.routes().Get("/release", [this](const httplib::Request&, httplib::Response& res) {
      // Held until the test lets it go, to catch a caller that waits on it.
      std::unique_lock lock(gate_mutex_);
      requested_ = true;
      gate_.notify_all();
      gate_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
      res.set_content(release_, "application/octet-stream");
    });
    server_.start();
    write_text(exe_, "old program");
    settings_.manifest_url = server_.origin() + "/latest.json";
    settings_.public_key_base64 = base64(signer_.public_key_file());
    settings_.current_version = "0.1.12";
    settings_.executable = exe_;
    session_ = std::make_unique<service::UpdateSession>(settings_);
    services_.updates = session_.get();
    services_.events = events_;
  }

  void TearDown() override { let_download_go(); }

  void publish(const std::string& version) {
    manifest_ = {{"version", version},
                 {"notes", "고친 점"},
                 {"pub_date", "2026-12-15T00:00:00Z"},
                 {"platforms",
                  {{settings_.platform,
                    {{"url", server_.origin() + "/release"},
                     {"signature",
                      base64(signer_.sign(release_, "file:quillo-thumbnail version:" + version +
                                                        " platform:" + settings_.platform))}}}}}};
  }

  void let_download_go() {
    {
      std::lock_guard lock(gate_mutex_);
      open_ = true;
    }
    gate_.notify_all();
  }

  Reply call(std::string_view name) {
    ReplyBox box;
    host::find_shell_operation(name)->start(Json::object(), services_, box.callback());
    auto reply = box.wait();
    EXPECT_TRUE(reply) << name << " never answered";
    return reply.value_or(std::unexpected(std::string("no reply")));
  }

  const std::string release_ =
      "\x7f"
      "ELF new build " +
      std::string(300'000, 'n');
  TestKey signer_ = TestKey::make();
  TempFolder folder_;
  fs::path exe_ = folder_.path() / "quillo-thumbnail";
  FakeServer server_;
  Json manifest_;
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  bool requested_ = false;
  service::UpdaterSettings settings_;
  std::unique_ptr<service::UpdateSession> session_;
  std::shared_ptr<RecordingEvents> events_ = std::make_shared<RecordingEvents>();
  host::ShellServices services_;
};

TEST_F(UpdateOps, CheckThenInstallAnswersLaterWithProgressAndReplacesTheProgram) {
  publish("0.2.0");
  const Reply found = call("shell:update_check");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["version"], "0.2.0");
  EXPECT_EQ((*found)["currentVersion"], "0.1.12");

  // The caller gets its thread back while the download is still held.
  ReplyBox box;
  host::find_shell_operation("shell:update_install")
      ->start(Json::object(), services_, box.callback());
  EXPECT_EQ(box.count(), 0u) << "the install answered before its download could finish";
  {
    std::unique_lock lock(gate_mutex_);
    ASSERT_TRUE(gate_.wait_for(lock, std::chrono::seconds(20), [this] { return requested_; }));
  }
  // A second install while one runs is refused, not started twice.
  const Reply second = call("shell:update_install");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "이미 업데이트를 내려받는 중입니다");

  let_download_go();
  const auto installed = box.wait();
  ASSERT_TRUE(installed) << "the install never answered";
  ASSERT_TRUE(*installed) << installed->error();
  EXPECT_EQ(**installed, Json(nullptr));
  EXPECT_EQ(read_text(exe_), release_);

  const auto events = events_->events();
  ASSERT_GE(events.size(), 3u);
  for (const auto& [name, _] : events) EXPECT_EQ(name, "update-progress");
  EXPECT_EQ(events.front().second,
            (Json{{"event", "Started"}, {"contentLength", release_.size()}}));
  EXPECT_EQ(events.back().second, (Json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].second["event"], "Progress");
    received += events[i].second["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, release_.size());
}

TEST_F(UpdateOps, NothingNewerIsNullAndFailuresAreThePagesTexts) {
  let_download_go();
  publish("0.1.12");
  EXPECT_EQ(call("shell:update_check"), Json(nullptr));
  const Reply nothing_held = call("shell:update_install");
  ASSERT_FALSE(nothing_held);
  EXPECT_EQ(nothing_held.error(), "설치할 업데이트가 없습니다");
  EXPECT_EQ(read_text(exe_), "old program");

  services_.updates = nullptr;
  for (const char* name : {"shell:update_check", "shell:update_install"}) {
    const Reply none = call(name);
    ASSERT_FALSE(none) << name;
    EXPECT_EQ(none.error(), "이 환경에서는 업데이트를 할 수 없습니다.");
  }

  // A closed port: the check fails with the text the page logs.
  service::UpdaterSettings unreachable = settings_;
  unreachable.manifest_url = "http://127.0.0.1:" + std::to_string(quillo::testing::closed_port()) + "/latest.json";
  service::UpdateSession closed(unreachable);
  services_.updates = &closed;
  const Reply failed = call("shell:update_check");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("업데이트 정보를 받지 못했습니다: ")) << failed.error();
}

TEST_F(UpdateOps, TheBrowserModeStreamsProgressToThePage) {
  let_download_go();
  publish("0.3.0");
  quillo::serve::Options options;
  options.page = quillo::page::embedded_files();
  options.services.updates = session_.get();  // events left to the server
  quillo::serve::Server server(std::move(options));
  auto port = server.start();
  ASSERT_TRUE(port) << port.error();
  const httplib::Headers token{{"X-Quillo-Token", server.token()}};

  std::string stream;
  std::mutex mutex;
  std::atomic<bool> open{false};
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", *port);
    c.set_read_timeout(20, 0);
    c.Get("/api/events", token, [&](const char* data, std::size_t length) {
      std::lock_guard lock(mutex);
      stream.append(data, length);
      open = true;
      return stream.find("\"Finished\"") == std::string::npos;
    });
  });
  for (int i = 0; i < 500 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(open);

  httplib::Client c("127.0.0.1", *port);
  c.set_read_timeout(20, 0);
  const auto invoke = [&](const char* name) {
    auto result = c.Post("/api/invoke", token, Json{{"cmd", name}}.dump(), "application/json");
    EXPECT_TRUE(result);
    return result ? Json::parse(result->body) : Json();
  };
  const Json found = invoke("shell:update_check");
  EXPECT_EQ(found["ok"], true);
  EXPECT_EQ(found["value"]["version"], "0.3.0");
  EXPECT_EQ(invoke("shell:update_install"), (Json{{"ok", true}, {"value", nullptr}}));
  reader.join();
  EXPECT_NE(stream.find("event: update-progress\ndata: {\"event\":\"Started\""), std::string::npos)
      << stream;
  EXPECT_EQ(read_text(exe_), release_);
}

TEST(UpdateKeyOverride, TheEnvironmentKeyReplacesTheBuiltInOne) {
  const std::string built_in = service::update_public_key();
  {
    ScopedEnv key("QUILLO_UPDATE_PUBKEY", " dGVzdCBrZXk/\n");
    EXPECT_EQ(service::update_public_key(), "dGVzdCBrZXk/");
    EXPECT_EQ(service::default_updater_settings().public_key_base64, "dGVzdCBrZXk/");
  }
  {
    ScopedEnv key("QUILLO_UPDATE_PUBKEY", "");
    EXPECT_EQ(service::update_public_key(), built_in);
  }
}

TEST(PagePolicy, BothHostsFollowTheBannerServerInUse) {
  const std::string origin = "http://127.0.0.1:45123";
  ScopedEnv banner("QUILLO_BANNER_ORIGIN", origin + "/");
  const std::string policy = host::page_policy();
  const std::size_t img = policy.find("img-src ");
  ASSERT_NE(img, std::string::npos);
  const std::string img_sources = policy.substr(img, policy.find(';', img) - img);
  EXPECT_EQ(img_sources, "img-src 'self' quillo-asset: " + origin);
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);

  quillo::serve::Options options;
  options.page = quillo::page::embedded_files();
  quillo::serve::Server server(std::move(options));
  auto port = server.start();
  ASSERT_TRUE(port) << port.error();
  httplib::Client c("127.0.0.1", *port);
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), policy);
  // The page takes its picture origin from its head, so the two agree.
  EXPECT_NE(
      page->body.find("<head><meta name=\"quillo-banner-origin\" content=\"" + origin + "\">"),
      std::string::npos)
      << page->body;

  ScopedEnv hostile("QUILLO_BANNER_ORIGIN", "http://a\"><script>x</script>");
  const std::string html = host::page_html("<html><head></head></html>");
  EXPECT_EQ(html.find("<script>"), std::string::npos) << html;
  EXPECT_NE(html.find("&quot;&gt;&lt;script&gt;"), std::string::npos) << html;
}

}  // namespace
