#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cases.h"
#include "host/command_queue.h"
#include "host/desktop.h"
#include "host/scripted_dialogs.h"
#include "host/shell_ops.h"

namespace {

using quillo::bridge::Json;
using quillo::bridge::Reply;
namespace fs = std::filesystem;
namespace host = quillo::host;

class RecordingDialogs final : public host::Dialogs {
 public:
  void show(const host::DialogRequest& request,
            std::function<void(host::DialogAnswer)> done) override {
    requests.push_back(request);
    done(answer);
  }
  std::vector<host::DialogRequest> requests;
  host::DialogAnswer answer = std::vector<std::string>{};
};

class RecordingOpener final : public host::Opener {
 public:
  std::expected<void, std::string> open_url(const std::string& url) override {
    calls.push_back("url " + url);
    return {};
  }
  std::expected<void, std::string> open_path(const std::string& path) override {
    calls.push_back("path " + path);
    return {};
  }
  std::expected<void, std::string> reveal(const std::string& path) override {
    calls.push_back("reveal " + path);
    return std::unexpected(std::string("no file manager"));
  }
  std::vector<std::string> calls;
};

Reply run(std::string_view name, const Json& arguments, host::ShellServices& services) {
  std::optional<Reply> reply;
  host::run_shell_operation(name, arguments, services, [&](Reply r) { reply = std::move(r); });
  EXPECT_TRUE(reply.has_value()) << name << " gave no reply";
  return reply.value_or(std::unexpected(std::string("no reply")));
}

TEST(WindowTitle, LocalPrefixUnlessTheInstallMarkerSitsBesideTheProgram) {
  const fs::path folder = fs::temp_directory_path() / "quillo-title-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path program = folder / "quillo-thumbnail";
  EXPECT_EQ(host::window_title(program, "퀼로썸네일", "0.1.12"), "[local] 퀼로썸네일 0.1.12");
  std::ofstream(folder / host::kInstallMarker) << "x";
  EXPECT_EQ(host::window_title(program, "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  // An unknown or folderless program path counts as installed.
  EXPECT_EQ(host::window_title("", "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  EXPECT_EQ(host::window_title("quillo-thumbnail", "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  fs::remove_all(folder);
}

TEST(DroppedUris, OnlyLocalFilesBecomePaths) {
  const struct {
    const char* uri_list;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///tmp/a%20b.jpg\r\nfile:///x/y.PNG\r\n", {"/tmp/a b.jpg", "/x/y.PNG"}},
      {"# a comment\r\nhttp://example.com/x.jpg\r\nfile://elsewhere/z.jpg\r\n"
       "file://localhost/k.gif\r\n",
       {"/k.gif"}},
      {"file:///%EC%82%AC%EC%A7%84/%ED%95%9C.webp", {"/사진/한.webp"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::paths_from_uri_list(c.uri_list), c.paths) << c.uri_list;
  }
}

// The page writes asset addresses (ui/src/bridge); the window decodes them.
// Both read one table, so every path the page can ask for comes back whole.
TEST(AssetAddress, EveryPathThePageEncodesDecodesToItself) {
  const std::string prefix = "quillo-asset://localhost/";
  for (const auto& c : quillo::testing::load_cases("asset_url")) {
    const std::string path = c["path"], url = c["url"];
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    EXPECT_EQ(url.find_first_of(" #?", prefix.size()), std::string::npos) << url;
    EXPECT_EQ(host::asset_path(url.substr(prefix.size() - 1)), path);
  }
  EXPECT_EQ(host::asset_path("relative/a.jpg"), std::nullopt);
  EXPECT_EQ(host::asset_path("/a%00b.jpg"), std::nullopt);
}

TEST(ShellOperations, DialogRequestsCarryTheirArgumentsAndAnswersTakeTheirShape) {
  RecordingDialogs dialogs;
  host::ShellServices services{.dialogs = &dialogs};

  dialogs.answer = std::vector<std::string>{"/a.jpg", "/b.gif"};
  EXPECT_EQ(run("shell:open_files", Json::parse(R"({"title": "사진", "multiple": true, "filters":
                  [{"name": "이미지", "extensions": ["jpg", "gif"]}]})"),
                services),
            (Json{"/a.jpg", "/b.gif"}));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].kind, host::DialogKind::OpenFiles);
  EXPECT_EQ(dialogs.requests[0].title, "사진");
  EXPECT_TRUE(dialogs.requests[0].multiple);
  ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].filters[0].name, "이미지");
  EXPECT_EQ(dialogs.requests[0].filters[0].extensions, (std::vector<std::string>{"jpg", "gif"}));

  dialogs.answer = std::vector<std::string>{};
  EXPECT_EQ(run("shell:open_files", Json::object(), services), Json::array());
  EXPECT_EQ(run("shell:pick_folder", Json{{"defaultPath", nullptr}}, services), Json(nullptr));

  dialogs.answer = std::vector<std::string>{"/out/anim.gif"};
  EXPECT_EQ(run("shell:save_file", Json{{"defaultPath", "/out/x.gif"}}, services),
            Json("/out/anim.gif"));
  EXPECT_EQ(dialogs.requests.back().default_path, "/out/x.gif");

  dialogs.answer = std::unexpected(std::string("dialog broke"));
  EXPECT_EQ(run("shell:pick_folder", Json::object(), services),
            Reply(std::unexpected(std::string("dialog broke"))));
}

TEST(ShellOperations, BadArgumentsAndMissingServicesAreErrorRepliesNotCrashes) {
  RecordingOpener opener;
  host::ShellServices services{.opener = &opener};
  const struct {
    const char* name;
    Json arguments;
    const char* error_mentions;
  } cases[] = {
      {"shell:open_files", Json::object(), ""},
      {"shell:open_files", Json{{"multiple", "yes"}}, "multiple"},
      {"shell:open_files", Json{{"filters", "jpg"}}, "filters"},
      {"shell:save_file", Json::parse(R"({"filters": [{"extensions": ["gif"]}, {"extensions": ["jpg", 3]}]})"),
       "filters[1].extensions[1]: expected a string"},
      {"shell:save_file", Json{{"title", 5}}, "title"},
      {"shell:open_url", Json::object(), "url"},
      {"shell:open_url", Json{{"url", "file:///etc/passwd"}}, "http"},
      {"shell:open_url", Json{{"url", "javascript:alert(1)"}}, "http"},
      {"shell:open_url", Json{{"url", "https://"}}, "http"},
      {"shell:open_path", Json{{"path", "relative/x.jpg"}}, "relative/x.jpg"},
      {"shell:reveal", Json{{"path", ""}}, ""},
      {"shell:relaunch", Json::object(), ""},
      {"shell:format_disk", Json::object(), "shell:format_disk"},
  };
  for (const auto& c : cases) {
    const Reply reply = run(c.name, c.arguments, services);
    ASSERT_FALSE(reply) << c.name << " " << c.arguments.dump();
    EXPECT_NE(reply.error().find(c.error_mentions), std::string::npos) << reply.error();
  }
  EXPECT_TRUE(opener.calls.empty());

  EXPECT_EQ(run("shell:open_url", Json{{"url", "HTTPS://example.com/a"}}, services), Json(nullptr));
  EXPECT_EQ(run("shell:open_path", Json{{"path", "/out"}}, services), Json(nullptr));
  EXPECT_FALSE(run("shell:reveal", Json{{"path", "/out/a.png"}}, services));
  EXPECT_EQ(opener.calls, (std::vector<std::string>{"url HTTPS://example.com/a", "path /out",
                                                    "reveal /out/a.png"}));
}

TEST(ScriptedDialogs, AnswersInOrderPerOperationThenRefuses) {
  auto dialogs = host::ScriptedDialogs::from_json_text(
      R"({"shell:open_files": [["/a.jpg"], []], "shell:save_file": ["/x.gif", null]})");
  ASSERT_TRUE(dialogs) << dialogs.error();
  host::ShellServices services{.dialogs = &*dialogs};
  EXPECT_EQ(run("shell:open_files", Json::object(), services), (Json{"/a.jpg"}));
  EXPECT_EQ(run("shell:save_file", Json::object(), services), Json("/x.gif"));
  EXPECT_EQ(run("shell:open_files", Json::object(), services), Json::array());
  EXPECT_EQ(run("shell:save_file", Json::object(), services), Json(nullptr));
  EXPECT_FALSE(run("shell:open_files", Json::object(), services));
  EXPECT_FALSE(run("shell:pick_folder", Json::object(), services));

  for (const char* bad :
       {"[]", "{\"shell:open_files\": [\"/a.jpg\"]}", "{\"shell:pick_folder\": \"/out\"}",
        "{\"shell:open_url\": []}", "{\"shell:pick_folder\": [3]}", "not json"}) {
    EXPECT_FALSE(host::ScriptedDialogs::from_json_text(bad)) << bad;
  }
}

TEST(CommandQueue, AnswersEveryCallOnceInArrivalOrder) {
  auto events = std::make_shared<quillo::bridge::NullEventSink>();
  std::mutex mutex;
  std::vector<std::string> answered;
  {
    host::CommandQueue queue(events);
    for (int i = 0; i < 50; ++i) {
      queue.submit("missing_" + std::to_string(i), Json::object(), [&](Reply reply) {
        std::lock_guard lock(mutex);
        answered.push_back(reply ? "ok" : reply.error());
      });
    }
    for (int i = 0; i < 500 && !queue.idle(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(queue.idle());
  }
  ASSERT_EQ(answered.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_NE(answered[i].find("missing_" + std::to_string(i) + " "), std::string::npos)
        << answered[i];
  }
}

}  // namespace
