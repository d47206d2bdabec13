#include "serve/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "core/service/service_doubles.h"
#include "host/scripted_dialogs.h"
#include "imaging/cache_folder.h"
#include "serve/raw_socket.h"

namespace {

using quillo::bridge::Json;
using quillo::service::testing::ScopedEnv;
using quillo::testing::RawConnection;
namespace fs = std::filesystem;

class RecordingOpener final : public quillo::host::Opener {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  std::expected<void, std::string> open_path(const std::string& path) override {
    opened.push_back(path);
    return {};
  }
  std::expected<void, std::string> reveal(const std::string& path) override {
    opened.push_back(path);
    return {};
  }
  std::vector<std::string> opened;
};

class ServeTest : public ::testing::Test {
 protected:
  virtual std::string dialog_script() const {
    return R"({"shell:open_files": [["/photos/a.jpg", "/photos/b.png"]], "shell:pick_folder": [null]})";
  }

  void SetUp() override {
    auto scripted = quillo::host::ScriptedDialogs::from_json_text(dialog_script());
    ASSERT_TRUE(scripted);
    dialogs_ = std::make_unique<quillo::host::ScriptedDialogs>(std::move(*scripted));
    quillo::serve::Options options;
    options.page = quillo::page::embedded_files();
    options.services.dialogs = dialogs_.get();
    options.services.opener = &opener_;
    server_ = std::make_unique<quillo::serve::Server>(std::move(options));
    auto port = server_->start();
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Headers with_token() const { return {{"X-Quillo-Token", server_->token()}}; }

  Json invoke(const Json& body) {
    auto result = client().Post("/api/invoke", with_token(), body.dump(), "application/json");
    EXPECT_TRUE(result);
    if (!result) return Json();
    EXPECT_EQ(result->status, 200);
    return Json::parse(result->body);
  }

  std::unique_ptr<quillo::host::ScriptedDialogs> dialogs_;
  RecordingOpener opener_;
  std::unique_ptr<quillo::serve::Server> server_;
  int port_ = 0;
};

TEST_F(ServeTest, AddressCarriesTheSecretsInItsFragmentOnly) {
  EXPECT_EQ(server_->address(), "http://127.0.0.1:" + std::to_string(port_) +
                                    "/#token=" + server_->token() + "&key=" + server_->file_key());
  EXPECT_EQ(server_->token().size(), 64u);
  EXPECT_EQ(server_->file_key().size(), 64u);
  EXPECT_NE(server_->token(), server_->file_key());
  EXPECT_NE(quillo::serve::random_token(), quillo::serve::random_token());
}

TEST_F(ServeTest, RefusesCallersWithoutTokenOrFromAnotherHostOrOrigin) {
  const std::string token = server_->token();
  const std::string port = std::to_string(port_);
  const std::string key = server_->file_key();
  const std::string wrong(token.size(), '0');
  const struct {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", "/api/invoke", {}, 403},
      {"wrong token", "/api/invoke", {{"X-Quillo-Token", wrong}}, 403},
      {"short token", "/api/invoke", {{"X-Quillo-Token", token.substr(0, 10)}}, 403},
      // A cookie is shared by every port of the host, so none is ever read.
      {"token in a cookie", "/api/invoke", {{"Cookie", "quillo_token_" + port + "=" + token}}, 403},
      {"file key for a call", "/api/invoke?key=" + key, {}, 403},
      {"file key for events", "/api/events?key=" + key, {}, 403},
      {"token as file key", "/api/file?path=%2Fetc%2Fhostname&key=" + token, {}, 403},
      {"foreign host",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Host", "evil.example:" + port}},
       403},
      {"host without port", "/api/invoke", {{"X-Quillo-Token", token}, {"Host", "127.0.0.1"}}, 403},
      {"foreign origin",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Origin", "http://evil.example"}},
       403},
      {"origin on another port",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Origin", "http://127.0.0.1:1"}},
       403},
      {"page from a rebound name", "/", {{"Host", "evil.example:" + port}}, 403},
      {"file without token", "/api/file?path=%2Fetc%2Fhostname", {}, 403},
      {"token header", "/api/invoke", {{"X-Quillo-Token", token}}, 200},
      {"file key for a file", "/api/file?path=%2Fno%2Fsuch.png&key=" + key, {}, 404},
      {"token with a planted cookie",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Cookie", "quillo_token_" + port + "=" + wrong}},
       200},
      {"localhost origin",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Origin", "http://localhost:" + port}},
       200},
      {"localhost host",
       "/api/invoke",
       {{"X-Quillo-Token", token}, {"Host", "localhost:" + port}},
       200},
  };
  const std::string body = R"({"cmd": "no_such_command", "args": {}})";
  for (const auto& c : cases) {
    auto result = c.path.starts_with("/api/invoke")
                      ? client().Post(c.path, c.headers, body, "application/json")
                      : client().Get(c.path, c.headers);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->status, c.status) << c.name;
  }
}

TEST_F(ServeTest, ARefusedCallDoesNotSpoilTheNextOnTheSameConnection) {
  // The refused call's body is never read; were the connection kept, those
  // bytes would be taken for the start of the next request.
  httplib::Client c = client();
  c.set_keep_alive(true);
  const std::string body = R"({"cmd": "image_info", "args": {"paths": []}})";
  for (const char* token : {"", "wrong"}) {
    auto refused = c.Post("/api/invoke", {{"X-Quillo-Token", token}}, body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
  }
  auto answered = c.Post("/api/invoke", with_token(), body, "application/json");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

TEST_F(ServeTest, SetsNoCookieAndTakesNoTokenFromTheAddress) {
  for (const std::string& path : {std::string("/"), "/?token=" + server_->token()}) {
    auto result = client().Get(path, httplib::Headers{});
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_FALSE(result->has_header("Set-Cookie")) << path;
    EXPECT_EQ(result->body.find(server_->token()), std::string::npos) << path;
  }
}

TEST_F(ServeTest, ServesTheEmbeddedPageWithFallbackAndPolicy) {
  auto page = client().Get("/thumbnail/some/route");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  // Never inside another page's frame, where a click could be stolen.
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");

  auto script = client().Get("/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("window.__quillo"), std::string::npos);
}

TEST_F(ServeTest, InvokeAnswersEveryCallWithOkOrOneErrorText) {
  const Json unknown = invoke({{"cmd", "no_such_command"}, {"args", Json::object()}});
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_NE(unknown["error"].get<std::string>().find("no_such_command"), std::string::npos);

  const Json files = invoke(
      {{"cmd", "shell:open_files"}, {"args", {{"multiple", true}, {"filters", Json::array()}}}});
  EXPECT_EQ(files, (Json{{"ok", true}, {"value", {"/photos/a.jpg", "/photos/b.png"}}}));

  const Json folder = invoke({{"cmd", "shell:pick_folder"}, {"args", Json::object()}});
  EXPECT_EQ(folder, (Json{{"ok", true}, {"value", nullptr}}));

  const Json exhausted = invoke({{"cmd", "shell:pick_folder"}});
  EXPECT_EQ(exhausted["ok"], false);

  const Json ftp = invoke({{"cmd", "shell:open_url"}, {"args", {{"url", "ftp://x.example/"}}}});
  EXPECT_EQ(ftp["ok"], false);
  const Json web = invoke({{"cmd", "shell:open_url"}, {"args", {{"url", "https://x.example/"}}}});
  EXPECT_EQ(web["ok"], true);
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://x.example/"});

  for (const char* body : {"not json", "[]", R"({"args": {}})", R"({"cmd": 3})"}) {
    auto result = client().Post("/api/invoke", with_token(), body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << body;
    EXPECT_EQ(Json::parse(result->body)["ok"], false) << body;
  }
}

TEST_F(ServeTest, EventsStreamInEmitOrder) {
  constexpr int kCount = 200;
  std::atomic<bool> open{false};
  std::string received;
  std::mutex mutex;
  std::thread reader([&] {
    auto c = client();
    c.Get("/api/events", with_token(), [&](const char* data, std::size_t length) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      open = true;
      return received.find("\"done\":" + std::to_string(kCount - 1) + ",") == std::string::npos;
    });
  });
  for (int i = 0; i < 200 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(open);
  for (int i = 0; i < kCount; ++i) {
    server_->events().emit(i % 2 ? "export-progress" : "gif-build-progress",
                           Json{{"done", i}, {"total", kCount}});
  }
  reader.join();

  std::size_t at = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = i % 2 ? "export-progress" : "gif-build-progress";
    const std::string message = "event: " + name + "\ndata: {\"done\":" + std::to_string(i) +
                                ",\"total\":" + std::to_string(kCount) + "}\n\n";
    const std::size_t found = received.find(message, at);
    ASSERT_NE(found, std::string::npos) << "event " << i << " missing or out of order";
    at = found + message.size();
  }
}

// The program's folders and the seller's files in a folder of the test's
// own: a picked photo, a chosen output folder with a link in it that leads
// to a secret, a picture in the cache the core fills, one in the data folder.
class FileRouteTest : public ServeTest {
 protected:
  static fs::path made(const fs::path& path, const std::string& bytes = "\x89PNG picture") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dialog_script() const override {
    return Json{{"shell:open_files", {{photo_.string()}}}, {"shell:pick_folder", {out_.string()}}}
        .dump();
  }

  void SetUp() override {
    made(photo_);
    made(root_ / "photos" / "beside.png");
    made(out_ / "thumb.png");
    made(root_ / "secret" / "key.png");
    made(root_ / "secret" / "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----");
    // Wherever this system keeps the picture cache (on Windows, the temporary folder).
    cached_ = quillo::imaging::cache_root() / "quillo-file-route-test" / "list_160.jpg";
    made(cached_);
    made(root_ / "data" / "com.quillo.thumbnail" / "stored.png");
    // Windows lets only privileged users make links (and wine none at all):
    // the cases through a link are then left out.
    std::error_code no_links;
    fs::create_symlink(root_ / "secret" / "key.png", out_ / "link.png", no_links);
    if (!no_links) fs::create_symlink(root_ / "secret" / "id_ed25519", out_ / "key.jpg", no_links);
    links_ = !no_links;
    ServeTest::SetUp();
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove_all(cached_.parent_path());
  }

  int file_status(const fs::path& path) {
    auto answer = client().Get("/api/file", {{"path", path.string()}}, with_token());
    EXPECT_TRUE(answer) << path;
    return answer ? answer->status : 0;
  }

  fs::path root_ = fs::temp_directory_path() / ("quillo-file-route-" + std::to_string(::getpid()));
  fs::path photo_ = root_ / "photos" / "사진 1.jpg";
  fs::path out_ = root_ / "out";
  fs::path cached_;
  bool links_ = false;
  ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "cache").string()};
  ScopedEnv data_{"XDG_DATA_HOME", (root_ / "data").string()};
};

TEST_F(FileRouteTest, ServesOnlyPicturesThePageWasGiven) {
  // Nothing picked yet: only what the core itself made is there to show.
  EXPECT_EQ(file_status(photo_), 404);
  EXPECT_EQ(invoke({{"cmd", "shell:open_files"}, {"args", Json::object()}})["ok"], true);
  EXPECT_EQ(invoke({{"cmd", "shell:pick_folder"}, {"args", Json::object()}})["ok"], true);
  // The seller's home as output folder would hold the data folder too.
  const struct {
    const char* name;
    fs::path path;
    int status;
  } cases[] = {
      {"picked photo", photo_, 200},
      {"cached picture", cached_, 200},
      {"output", out_ / "thumb.png", 200},
      {"beside the picked photo", root_ / "photos" / "beside.png", 404},
      {"system file", "/etc/passwd", 404},
      {"link from the chosen folder to a secret", out_ / "link.png", 404},
      {"picture name leading to a key", out_ / "key.jpg", 404},
      {"climbing out of the chosen folder", out_ / ".." / "secret" / "key.png", 404},
      {"data folder", root_ / "data/com.quillo.thumbnail/stored.png", 404},
      {"relative", "photos/사진 1.jpg", 404},
  };
  for (const auto& c : cases) {
    const bool through_link = c.path == out_ / "link.png" || c.path == out_ / "key.jpg";
    if (links_ || !through_link) {
      EXPECT_EQ(file_status(c.path), c.status) << c.name;
    }
  }

  auto found = client().Get("/api/file", {{"path", photo_.string()}}, with_token());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->body, "\x89PNG picture");
  EXPECT_EQ(found->get_header_value("Content-Type"), "image/jpeg");
  // A file from disk never runs as a page, whatever it holds.
  EXPECT_NE(found->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);
  auto by_key = client().Get(
      "/api/file", {{"path", photo_.string()}, {"key", server_->file_key()}}, httplib::Headers{});
  ASSERT_TRUE(by_key);
  EXPECT_EQ(by_key->status, 200);
}

TEST_F(FileRouteTest, WritesAndTheOpenerGoOnlyWhereADialogPointed) {
  const auto build_to = [&](const fs::path& target) {
    return invoke({{"cmd", "gif_build"},
                   {"args", {{"req", {{"outPath", target.string()}, {"width", 1}, {"height", 1},
                                      {"frames", Json::array()}}}}}});
  };
  const Json refused = build_to(root_ / "secret" / "x.gif");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("저장할 곳은 선택 창에서 골라 주세요: "))
      << refused;
  EXPECT_EQ(build_to(out_ / "x.gif")["error"],
            "저장할 곳은 선택 창에서 골라 주세요: " + (out_ / "x.gif").string())
      << "before the folder was chosen";
  EXPECT_EQ(invoke({{"cmd", "shell:pick_folder"}, {"args", Json::object()}})["ok"], true);
  // Past the grant, the command's own checks answer (no frames to build).
  const Json chosen = build_to(out_ / "x.gif");
  EXPECT_FALSE(chosen["error"].get<std::string>().starts_with("저장할 곳은")) << chosen;
  EXPECT_FALSE(fs::exists(root_ / "secret" / "x.gif"));

  const auto open = [&](const fs::path& path) {
    return invoke({{"cmd", "shell:open_path"}, {"args", {{"path", path.string()}}}});
  };
  EXPECT_EQ(open(out_)["ok"], true);
  const Json secret = open(root_ / "secret" / "id_ed25519");
  EXPECT_EQ(secret["error"], "선택 창에서 고른 곳만 열 수 있습니다: " +
                                 (root_ / "secret" / "id_ed25519").string());
  EXPECT_EQ(opener_.opened, std::vector<std::string>{out_.string()});
}

TEST_F(ServeTest, OversizedRequestsAreRefusedWithoutBeingHeld) {
  const std::string host_line = "Host: " + host() + "\r\n";
  const std::string token_line = "X-Quillo-Token: " + server_->token() + "\r\n";
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"request line of 1 MB", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n" + host_line + "\r\n",
       414},
      {"one header of 1 MB",
       "GET / HTTP/1.1\r\n" + host_line + "X-Filler: " + std::string(1 << 20, 'a') + "\r\n\r\n",
       431},
      {"20,000 small headers",
       [&] {
         std::string r = "GET / HTTP/1.1\r\n" + host_line;
         for (int i = 0; i < 20'000; ++i) r += "X-" + std::to_string(i) + ": a\r\n";
         return r + "\r\n";
       }(),
       431},
      // The body's length is announced and none of it sent: the answer must
      // come before the body does. (A client that goes on sending while the
      // server hangs up may read a reset instead of the answer, on Windows
      // above all, so the bodies themselves are left out.)
      {"body of 40 MB announced",
       "POST /api/invoke HTTP/1.1\r\n" + host_line + token_line +
           "Content-Type: application/json\r\nContent-Length: 41943040\r\n\r\n",
       413},
      {"body a byte over 8 MiB",
       "POST /api/invoke HTTP/1.1\r\n" + host_line + token_line +
           "Content-Type: application/json\r\nContent-Length: 8388609\r\n\r\n",
       413},
  };
  for (const auto& c : cases) {
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected()) << c.name;
    // Read while sending: the server answers and hangs up part way.
    std::thread sender([&] { connection.send(c.request); });
    EXPECT_EQ(connection.status(), c.status) << c.name;
    connection.hang_up();
    sender.join();
  }
  // Still serving.
  EXPECT_EQ(invoke({{"cmd", "image_info"}, {"args", {{"paths", Json::array()}}}}),
            (Json{{"ok", true}, {"value", Json::array()}}));
}

TEST_F(ServeTest, IdleSlowAndStreamingClientsLeaveTheUsersCallsAnswered) {
  std::vector<std::unique_ptr<RawConnection>> others;
  for (int i = 0; i < 16; ++i) {  // open tabs
    auto stream = std::make_unique<RawConnection>(port_);
    stream->send("GET /api/events HTTP/1.1\r\nHost: " + host() +
                 "\r\nX-Quillo-Token: " + server_->token() + "\r\n\r\n");
    others.push_back(std::move(stream));
  }
  for (int i = 0; i < 40; ++i) {  // requests that never finish
    auto slow = std::make_unique<RawConnection>(port_);
    slow->send("GET / HTTP/1.1\r\nHost: ");
    others.push_back(std::move(slow));
  }
  for (int i = 0; i < 200; ++i) others.push_back(std::make_unique<RawConnection>(port_));
  for (const auto& other : others) ASSERT_TRUE(other->connected());

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(invoke({{"cmd", "image_info"}, {"args", {{"paths", Json::array()}}}}),
              (Json{{"ok", true}, {"value", Json::array()}}));
  }
  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(ServeTest, EventStreamsAreFewAndAFreedOneCanBeTakenAgain) {
  const auto open_stream = [&] {
    auto stream = std::make_unique<RawConnection>(port_);
    stream->send("GET /api/events HTTP/1.1\r\nHost: " + host() +
                 "\r\nX-Quillo-Token: " + server_->token() + "\r\n\r\n");
    return stream;
  };
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(open_stream());
    EXPECT_EQ(streams.back()->status(), 200) << i;
  }
  EXPECT_EQ(open_stream()->status(), 503);
  streams.front()->hang_up();
  streams.erase(streams.begin());
  // The server notices the gone reader when it next writes to it.
  server_->events().emit("export-progress", {{"done", 1}, {"total", 1}});
  int status = 0;
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_->events().emit("export-progress", {{"done", 1}, {"total", 1}});
    status = open_stream()->status();
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ServeTest, BodiesHeldAtOnceHaveACeilingThatSmallCallsNeverMeet) {
  // Three bodies of 7 MiB, all but their last byte sent, wait on the server.
  const std::size_t size = 7u << 20;
  const std::string head = "POST /api/invoke HTTP/1.1\r\nHost: " + host() +
                           "\r\nX-Quillo-Token: " + server_->token() +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(size) + "\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(held.back()->send(head + std::string(size - 1, ' ')));
  }
  // The body budget is spent; give the server a moment to have read them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The fourth is refused on its announced length, before any of its body
  // (sending one would race the hang-up, as in the check above).
  RawConnection fourth(port_);
  ASSERT_TRUE(fourth.send(head));
  EXPECT_EQ(fourth.status(), 503);
  fourth.hang_up();
  EXPECT_EQ(invoke({{"cmd", "image_info"}, {"args", {{"paths", Json::array()}}}}),
            (Json{{"ok", true}, {"value", Json::array()}}));
  // Once they go, large calls are taken again.
  held.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string big = R"({"cmd": "image_info", "args": {"paths": []}, "pad": ")" +
                          std::string(5u << 20, 'a') + "\"}";
  auto answer = client().Post("/api/invoke", with_token(), big, "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(ServeTest, AConnectionThatNeverFinishesItsHeadersLosesItsSlotSoon) {
  RawConnection trickle(port_);
  ASSERT_TRUE(trickle.send("GET / HTTP/1.1\r\nHost: " + host() + "\r\n"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(trickle.status(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(ServeTest, APortAlreadyServedIsRefusedNotShared) {
  quillo::serve::Options options;
  options.page = quillo::page::embedded_files();
  options.port = port_;
  quillo::serve::Server second(std::move(options));
  const auto started = second.start();
  ASSERT_FALSE(started) << "a second server shares port " << port_;
  EXPECT_NE(started.error().find(std::to_string(port_)), std::string::npos) << started.error();
  EXPECT_NE(started.error().find("already in use"), std::string::npos) << started.error();
}

TEST_F(FileRouteTest, FilesAndCallsAreForThePageAlone) {
  EXPECT_EQ(invoke({{"cmd", "shell:open_files"}, {"args", Json::object()}})["ok"], true);
  const httplib::Params path{{"path", photo_.string()}};
  const std::string call = R"({"cmd": "image_info", "args": {"paths": []}})";

  for (const char* site : {"cross-site", "same-site", "none"}) {
    httplib::Headers headers = with_token();
    headers.emplace("Sec-Fetch-Site", site);
    auto file = client().Get("/api/file", path, headers);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 403) << site;
    auto invoked = client().Post("/api/invoke", headers, call, "application/json");
    ASSERT_TRUE(invoked);
    EXPECT_EQ(invoked->status, 403) << site;
  }

  httplib::Headers same = with_token();
  same.emplace("Sec-Fetch-Site", "same-origin");
  auto file = client().Get("/api/file", path, same);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  auto invoked = client().Post("/api/invoke", same, call, "application/json");
  ASSERT_TRUE(invoked);
  EXPECT_EQ(invoked->status, 200);
  for (const httplib::Result* answer : {&file, &invoked}) {
    EXPECT_EQ((*answer)->get_header_value("Cross-Origin-Resource-Policy"), "same-origin");
    EXPECT_EQ((*answer)->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ((*answer)->get_header_value("X-Frame-Options"), "DENY");
  }
}

TEST_F(ServeTest, ArgumentsNestedTooDeepAreRefusedAndTheServerLives) {
  const std::string deep = R"({"cmd": "image_info", "args": {"paths": )" +
                           std::string(200'000, '[') + std::string(200'000, ']') + "}}";
  auto result = client().Post("/api/invoke", with_token(), deep, "application/json");
  ASSERT_TRUE(result);
  const Json answer = Json::parse(result->body);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with(
      "invalid args `args` for command `image_info`: nested deeper than"))
      << answer;
  EXPECT_EQ(invoke({{"cmd", "image_info"}, {"args", {{"paths", Json::array()}}}})["ok"], true);
}

}  // namespace
