#include "serve/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/scripted_dialogs.h"
#include "serve/raw_socket.h"

namespace {

using quillo::bridge::Json;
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
  void SetUp() override {
    auto scripted = quillo::host::ScriptedDialogs::from_json_text(
        R"({"shell:open_files": [["/photos/a.jpg", "/photos/b.png"]], "shell:pick_folder": [null]})");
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

TEST_F(ServeTest, AddressNamesLoopbackPortAndALongRandomToken) {
  EXPECT_EQ(server_->address(),
            "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + server_->token());
  EXPECT_EQ(server_->token().size(), 64u);
  EXPECT_NE(quillo::serve::random_token(), quillo::serve::random_token());
}

TEST_F(ServeTest, RefusesCallersWithoutTokenOrFromAnotherHostOrOrigin) {
  const std::string token = server_->token();
  const std::string port = std::to_string(port_);
  const std::string wrong(token.size(), '0');
  const struct {
    const char* name;
    const char* path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"no token", "/api/invoke", {}, 403},
      {"wrong token", "/api/invoke", {{"X-Quillo-Token", wrong}}, 403},
      {"short token", "/api/invoke", {{"X-Quillo-Token", token.substr(0, 10)}}, 403},
      {"wrong cookie", "/api/invoke", {{"Cookie", "quillo_token_" + port + "=" + wrong}}, 403},
      {"cookie of another port", "/api/invoke", {{"Cookie", "quillo_token_1=" + token}}, 403},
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
      {"token cookie", "/api/invoke", {{"Cookie", "a=b; quillo_token_" + port + "=" + token}}, 200},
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
    auto result = std::string(c.path) == "/api/invoke"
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

TEST_F(ServeTest, TokenAddressSetsAStrictHttpOnlyCookieAndRedirects) {
  auto result = client().Get("/?token=" + server_->token(), httplib::Headers{});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 302);
  EXPECT_EQ(result->get_header_value("Location"), "/");
  const std::string cookie = result->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("quillo_token_" + std::to_string(port_) + "=" + server_->token()),
            std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

  const std::string pair = cookie.substr(0, cookie.find(';'));
  auto call =
      client().Post("/api/invoke", {{"Cookie", pair}}, R"({"cmd": "x"})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 200);

  auto wrong = client().Get("/?token=nope", httplib::Headers{});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
}

TEST_F(ServeTest, ServesTheEmbeddedPageWithFallbackAndPolicy) {
  auto page = client().Get("/thumbnail/some/route");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);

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

TEST_F(ServeTest, FilesAreServedByAbsolutePathOnlyAndNeverAsAPage) {
  const fs::path folder = fs::temp_directory_path() / ("quillo serve " + std::to_string(port_));
  fs::create_directories(folder);
  const fs::path photo = folder / "사진 1.svg";
  const std::string bytes = "<svg xmlns='http://www.w3.org/2000/svg'><script>x()</script></svg>";
  std::ofstream(photo, std::ios::binary) << bytes;

  auto found = client().Get("/api/file", {{"path", photo.string()}}, with_token());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, bytes);
  EXPECT_EQ(found->get_header_value("Content-Type"), "image/svg+xml");
  EXPECT_NE(found->get_header_value("Content-Security-Policy").find("sandbox"), std::string::npos);

  for (const std::string& path :
       {(folder / "gone.jpg").string(), std::string("relative.jpg"), folder.string()}) {
    auto missing = client().Get("/api/file", {{"path", path}}, with_token());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404) << path;
  }
  fs::remove_all(folder);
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
      {"body of 40 MB announced",
       "POST /api/invoke HTTP/1.1\r\n" + host_line + token_line +
           "Content-Type: application/json\r\nContent-Length: 41943040\r\n\r\n" +
           std::string(41943040, ' '),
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

TEST_F(ServeTest, FilesAndCallsAreForThePageAlone) {
  const fs::path script = fs::temp_directory_path() / ("quillo-corp-" + std::to_string(port_) + ".js");
  std::ofstream(script) << "var secret = 1;";
  const httplib::Params path{{"path", script.string()}};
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
  }
  fs::remove(script);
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
