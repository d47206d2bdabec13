/*
 * Sends commands through the shell's own path, host::route or a CommandQueue, and checks the Reply
 * each callback receives. Recording and scripted doubles take the place of the dialogs and the
 * opener, so a case can check what reached them as well as what came back. The queue cases use
 * event sinks that slow or block a running build, which keeps picture work busy while other
 * commands arrive. Queue callbacks can run on another thread, so those cases collect answers under
 * a mutex or through a promise; the helper run instead needs its answer before route returns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <optional>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <future>

#include <filesystem>
#include <fstream>

#include "core/cases.h"
#include "../core/service/service_doubles.h"
#include "host/command_queue.h"
#include "host/desktop.h"
#include "host/route.h"
#include "host/scripted_dialogs.h"
#include "host/shell_ops.h"
#include "host/start_hook.h"
#include "imaging/picture.h"
#include "imaging/codecs/still_writer.h"

namespace {

using quillo::bridge::Json;
using quillo::bridge::Reply;
namespace fs = std::filesystem;
namespace host = quillo::host;

// Calls done before show returns, which run depends on. The same answer goes to every request
// until the test sets another; the default empty list is what a cancelled dialog gives.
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

// Logs every call in one list, so a test can check order as well as content. Only reveal fails,
// after it has logged the call, which lets a test see an opener's error come back as an error
// reply.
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

// The callback writes to a local of this function, so only commands that route answers before it
// returns may go through here; a later answer would write to a dead variable. The queue is static
// and shared by all calls.
Reply run(std::string_view name, const Json& arguments, host::ShellServices& services) {
  std::optional<Reply> reply;
  static host::CommandQueue queue(std::make_shared<quillo::bridge::NullEventSink>());
  host::route({std::string(name), arguments}, services, queue,
              [&](Reply r) { reply = std::move(r); });
  EXPECT_TRUE(reply.has_value()) << name << " gave no reply";
  // A missing reply has already failed the test above; the error value lets the caller carry on
  // without reading an empty optional.
  return reply.value_or(std::unexpected(std::string("no reply")));
}

TEST(WindowTitle, LocalPrefixUnlessTheInstallMarkerSitsBesideTheProgram) {
  const fs::path folder = fs::temp_directory_path() / "quillo-title-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path program = folder / "quillo-thumbnail";
  EXPECT_EQ(host::window_title(program, "퀼로썸네일", "0.1.12"), "[local] 퀼로썸네일 0.1.12");
  // The same program path must now give a title without the prefix, so the marker is looked up on
  // disk at each call and not remembered from the first.
  std::ofstream(folder / host::kInstallMarker) << "x";
  EXPECT_EQ(host::window_title(program, "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  // An unknown or folderless program path counts as installed.
  EXPECT_EQ(host::window_title("", "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  EXPECT_EQ(host::window_title("quillo-thumbnail", "퀼로썸네일", "0.1.12"), "퀼로썸네일 0.1.12");
  fs::remove_all(folder);
}

#ifndef _WIN32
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
    // A bare space, # or ? after the prefix would end the path early or start a query, so the page
    // has to escape them.
    EXPECT_EQ(url.find_first_of(" #?", prefix.size()), std::string::npos) << url;
    // The prefix ends in a slash and asset_path wants a rooted path, so the cut starts one
    // character early to keep that slash.
    EXPECT_EQ(host::asset_path(url.substr(prefix.size() - 1)), path);
  }
  EXPECT_EQ(host::asset_path("relative/a.jpg"), std::nullopt);
  // %00 decodes to a null byte, which would end the name early in any C file call, so the whole
  // address is refused and not shortened.
  EXPECT_EQ(host::asset_path("/a%00b.jpg"), std::nullopt);
}
#endif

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
  // One empty answer takes two shapes: an operation that gives a list replies with an empty array,
  // one that gives a single path replies with null. A null defaultPath counts as not given.
  EXPECT_EQ(run("shell:open_files", Json::object(), services), Json::array());
  EXPECT_EQ(run("shell:pick_folder", Json{{"defaultPath", nullptr}}, services), Json(nullptr));

  dialogs.answer = std::vector<std::string>{"/out/anim.gif"};
  // save_file replies with the bare path, not a list of one.
  EXPECT_EQ(run("shell:save_file", Json{{"defaultPath", "/out/x.gif"}}, services),
            Json("/out/anim.gif"));
  EXPECT_EQ(dialogs.requests.back().default_path, "/out/x.gif");

  dialogs.answer = std::unexpected(std::string("dialog broke"));
  EXPECT_EQ(run("shell:pick_folder", Json::object(), services),
            Reply(std::unexpected(std::string("dialog broke"))));
}

// No dialogs are set here, so the first case has valid arguments and fails on the missing service.
// The cases that expect an argument's name in the error show that arguments are checked before the
// service is looked for. In filters[1].extensions[1] the indexes count from zero: the second
// filter's second extension, the number 3.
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
    // Finding an empty string succeeds at once, so cases with "" check only that the call fails,
    // not what the error says.
    EXPECT_NE(reply.error().find(c.error_mentions), std::string::npos) << reply.error();
  }
  // The refused addresses and paths must be stopped before the opener is called, not merely
  // reported afterwards.
  EXPECT_TRUE(opener.calls.empty());

  // The scheme is matched without regard to case, yet the address reaches the opener exactly as
  // written.
  EXPECT_EQ(run("shell:open_url", Json{{"url", "HTTPS://example.com/a"}}, services), Json(nullptr));
#ifdef _WIN32
  // The path has to be absolute by the rules of the platform the test runs on. It need not exist,
  // since the opener only records it.
  const std::string out = "C:\\out", picture = "C:\\out\\a.png";
#else
  const std::string out = "/out", picture = "/out/a.png";
#endif
  EXPECT_EQ(run("shell:open_path", Json{{"path", out}}, services), Json(nullptr));
  EXPECT_FALSE(run("shell:reveal", Json{{"path", picture}}, services));
  EXPECT_EQ(opener.calls, (std::vector<std::string>{"url HTTPS://example.com/a", "path " + out,
                                                    "reveal " + picture}));
}

// Each operation uses up its own list, so the mixed calls below do not disturb each other: the
// second open_files gets [] although a save_file came between. Once a list is used up, or if the
// script never named the operation, the call is an error and not a cancelled dialog.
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

  // The script must be an object whose keys are dialog operations, each with a list of answers. An
  // open_files answer is itself a list, so ["/a.jpg"] fails where [["/a.jpg"]] would pass.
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
      // An unknown command does no work and names itself in its error, which makes each answer
      // traceable to its call.
      queue.submit("missing_" + std::to_string(i), Json::object(), [&](Reply reply) {
        std::lock_guard lock(mutex);
        answered.push_back(reply ? "ok" : reply.error());
      });
    }
    // Polls for at most 500 times 10 ms, five seconds, so a stuck queue fails the test and does
    // not hang it.
    for (int i = 0; i < 500 && !queue.idle(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(queue.idle());
  }
  // The queue is gone by now, so the list is read without the lock.
  ASSERT_EQ(answered.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    // The space after the number matters: without it "missing_1" would also be found in the answer
    // for "missing_10".
    EXPECT_NE(answered[i].find("missing_" + std::to_string(i) + " "), std::string::npos)
        << answered[i];
  }
}

// Slow enough to cancel: each progress event takes a few milliseconds.
class SlowEvents final : public quillo::bridge::EventSink {
 public:
  bool emit(std::string_view, const Json&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++count;
    return true;
  }
  // Atomic because the build's thread adds to it while the test thread polls it.
  std::atomic<int> count{0};
};

// The cancel never waits behind the picture work it stops: it is answered
// on the spot while the build still runs, the build then ends with what it
// did, and the queue goes on answering.
TEST(CommandQueue, CancelIsAnsweredAtOnceAndStopsTheRunningBuild) {
  const fs::path folder = fs::temp_directory_path() / "quillo-queue-cancel";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path photo = folder / "red.png";
  quillo::imaging::Picture red = quillo::imaging::make_rgba(8, 8);
  // Sets the first and fourth byte of each four-byte pixel, red and alpha, so the photo is opaque.
  for (std::size_t i = 0; i < red.data.size(); i += 4) red.data[i] = red.data[i + 3] = 255;
  ASSERT_TRUE(quillo::imaging::save_still(red, photo, "png", 90));
  Json frames = Json::array();
  for (int i = 0; i < 200; ++i) frames.push_back({{"path", photo.string()}, {"delayMs", 100}});
  const fs::path out = folder / "anim.gif";
  const Json req = {{"outPath", out.string()}, {"frames", frames}, {"width", 8}, {"height", 8}};

  auto events = std::make_shared<SlowEvents>();
  host::CommandQueue queue(events);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Reply> built;
  queue.submit("gif_build", {{"req", req}}, [&](Reply reply) {
    std::lock_guard lock(mutex);
    built = std::move(reply);
    changed.notify_all();
  });
  // Five events prove that the build is running and not just queued, so the cancel below meets
  // work in progress. The wait gives up after about five seconds.
  for (int i = 0; i < 1000 && events->count < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(events->count.load(), 5);

  std::optional<Reply> cancelled;
  host::ShellServices services;
  host::route({"cancel_work", Json::object()}, services, queue,
              [&](Reply reply) { cancelled = std::move(reply); });
  // Read straight after route returns, with no wait: an answer that came through the queue would
  // not be here yet.
  ASSERT_TRUE(cancelled.has_value()) << "the cancel waited in the queue";
  EXPECT_TRUE(*cancelled);
  {
    std::unique_lock lock(mutex);
    EXPECT_FALSE(built.has_value()) << "the build ended before the cancel";
    // The predicate is checked before sleeping, so an answer that arrives before this wait starts
    // is not missed.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return built.has_value(); }));
  }
  ASSERT_FALSE(*built);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(built->error().rfind("취소됨: ", 0), 0u) << built->error();
  EXPECT_LT(events->count.load(), 200);
  // A cancelled build must leave no file at its output path.
  EXPECT_FALSE(fs::exists(out));

  // A second command on the same queue shows that the cancel ended only the running build and does
  // not cling to later work.
  std::optional<Reply> probed;
  queue.submit("image_info", {{"paths", Json::array({photo.string()})}}, [&](Reply reply) {
    std::lock_guard lock(mutex);
    probed = std::move(reply);
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return probed.has_value(); }));
  ASSERT_TRUE(*probed) << probed->error();
  EXPECT_EQ((**probed)[0]["width"], 8);
  lock.unlock();
  fs::remove_all(folder);
}

}  // namespace

namespace {

TEST(Route, UnknownNamesGetTheCoresOwnReplyAndDeepArgumentsTheArgumentError) {
  host::ShellServices services;
  const Reply unknown = run("shell:format_disk", Json::object(), services);
  // The expected reply comes from the core's own dispatch, so the test holds even if the wording
  // of that error changes.
  const Reply core_unknown = quillo::bridge::dispatch(
      "shell:format_disk", Json::object(), *std::make_shared<quillo::bridge::NullEventSink>());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown, core_unknown);

  // 200,000 levels once took the whole program down while the arguments
  // were copied; now the tree is never built and the call is refused.
  const std::string deep = R"({"id": 7, "cmd": "image_info", "args": {"paths": )" +
                           std::string(200'000, '[') + std::string(200'000, ']') + "}}";
  auto message = host::read_message(deep);
  ASSERT_TRUE(message) << message.error();
  EXPECT_TRUE(message->call.too_deep);
  // The envelope keeps id and cmd but leaves the arguments out, so a refused call can still be
  // matched to its request.
  EXPECT_EQ(message->envelope, (Json{{"id", 7}, {"cmd", "image_info"}}));
  std::optional<Reply> reply;
  static host::CommandQueue queue(std::make_shared<quillo::bridge::NullEventSink>());
  host::route(std::move(message->call), services, queue, [&](Reply r) { reply = std::move(r); });
  ASSERT_TRUE(reply && !*reply);
  EXPECT_EQ(reply->error(), "invalid args `args` for command `image_info`: nested deeper than " +
                                std::to_string(quillo::bridge::kMaxArgumentDepth) + " levels");

  // As deep as the bridge reads is still an ordinary call.
  const int depth = quillo::bridge::kMaxArgumentDepth;
  const std::string deepest = R"({"cmd": "x", "args": )" + std::string(depth, '[') +
                              std::string(depth, ']') + "}";
  auto fine = host::read_message(deepest);
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_FALSE(fine->call.too_deep);

  for (const char* bad : {"not json", "[]", R"({"args": {}})", R"({"cmd": 3})"}) {
    EXPECT_FALSE(host::read_message(bad)) << bad;
  }
}

using quillo::service::testing::ScopedEnv;

// Holds picture work inside its run: the build's first progress event waits
// here until the test lets it go, so the line stays busy for as long as the
// test needs.
class HoldingSink final : public quillo::bridge::EventSink {
 public:
  // Waiting gives up the mutex, so wait_until_held and release can get in. The flags never go back
  // to false: after the release later events pass straight through, but until then any command
  // that emits here blocks, not only the build.
  bool emit(std::string_view, const Json&) override {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return true;
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
  }
  // The held event waits without a time limit, so a build that reached it cannot end until this is
  // called.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// A one-pixel 24-bit BMP: the smallest photo the build accepts.
void write_pixel_photo(const fs::path& file) {
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  //
                               40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
                               0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x40, 0x80, 0};
  // Binary mode keeps the bytes unchanged where text mode would rewrite line endings.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

// Collects labels in the order the replies arrive and ignores the replies themselves, so a failed
// command counts as answered too. The callbacks keep a pointer to this object, which must
// therefore outlive the queue that holds them.
class Answers {
 public:
  host::CommandQueue::Done record(std::string label) {
    return [this, label](Reply) {
      std::lock_guard lock(mutex_);
      order_.push_back(label);
      changed_.notify_all();
    };
  }
  bool wait_for(const std::string& label) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(order_.begin(), order_.end(), label) != order_.end();
    });
  }
  // Returns a copy taken under the lock, so the caller can search it while more answers come in.
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> order_;
};

TEST(CommandQueue, BackgroundCommandsListPicturesAndBannerReportsNeverWaitBehindPictureWork) {
  const fs::path data = fs::temp_directory_path() / ("quillo-lanes-" + std::to_string(::getpid()));
  fs::create_directories(data);
  ScopedEnv data_home("XDG_DATA_HOME", (data / "share").string());
  ScopedEnv cache_home("XDG_CACHE_HOME", (data / "cache").string());
  // The outcome of the fetch does not matter, since only the arrival of its answer is recorded.
  ScopedEnv banners("QUILLO_BANNER_ORIGIN", "http://127.0.0.1:9");
  write_pixel_photo(data / "pixel.bmp");
  const Json build = {{"req",
                       {{"outPath", (data / "held.gif").string()},
                        {"width", 1},
                        {"height", 1},
                        {"frames", {{{"path", (data / "pixel.bmp").string()}, {"delayMs", 100}}}}}}};
  auto sink = std::make_shared<HoldingSink>();
  Answers answers;
  {
    host::CommandQueue queue(sink);
    queue.submit("gif_build", build, answers.record("held"));
    // The other commands are sent only once the build is known to be blocked; sent earlier, they
    // could be answered before it started and prove nothing.
    ASSERT_TRUE(sink->wait_until_held());
    queue.submit("image_info", Json{{"paths", Json::array()}}, answers.record("after held"));
    queue.submit("banner_fetch", Json::object(), answers.record("fetch"));
    queue.submit("banner_click_url", Json{{"image", "a.png"}}, answers.record("click"));
    queue.submit("banner_seen", Json{{"image", "a.png"}}, answers.record("seen"));
    // List pictures have workers of their own, beside the held build.
    queue.submit("list_pictures",
                 Json{{"paths", {(data / "pixel.bmp").string()}}, {"side", 64}},
                 answers.record("list"));
    EXPECT_TRUE(answers.wait_for("fetch"));
    EXPECT_TRUE(answers.wait_for("seen"));
    EXPECT_TRUE(answers.wait_for("list"));
    // The four are fetch, click, seen and list. Click was not waited for by name, but it comes
    // before seen on the same line. A fifth would mean that "held" or "after held" was answered
    // before the release.
    EXPECT_EQ(answers.order().size(), 4u) << "picture work answered while a build was held";
    sink->release();
    EXPECT_TRUE(answers.wait_for("after held"));
  }
  const auto order = answers.order();
  ASSERT_EQ(order.size(), 6u);
  // Each line keeps its own order.
  EXPECT_LT(std::find(order.begin(), order.end(), "click"),
            std::find(order.begin(), order.end(), "seen"));
  // Both picture commands answer only after the release, so they come last, and in the order they
  // were submitted.
  EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()),
            (std::vector<std::string>{"held", "after held"}));
  EXPECT_TRUE(fs::exists(data / "held.gif"));
  fs::remove_all(data);
}

// What the page keeps reaches the per-user data folder through the one
// operation every host routes, and comes back at the next read.
TEST(ShellOperations, TheStoreKeepsWhatThePageWritesAndRefusesWhatItCannotKeep) {
  quillo::service::testing::TempFolder data;
  quillo::service::testing::ScopedEnv home(quillo::testing::kDataHomeVariable,
                                           data.path().string());
  host::ShellServices services;
  const auto call = [&](const Json& arguments) {
    // The reply may come from another thread, so this blocks on a future until it arrives, where
    // run would give up at once.
    std::promise<Reply> answered;
    static host::CommandQueue queue(std::make_shared<quillo::bridge::NullEventSink>());
    host::route({"shell:store", arguments}, services, queue,
                [&](Reply r) { answered.set_value(std::move(r)); });
    return answered.get_future().get();
  };

  const Reply first = call({{"op", "read"}});
  ASSERT_TRUE(first) << first.error();
  // settingsKept tells settings that were never written from settings that were: the object is
  // empty here, and the flag turns true after the write below.
  EXPECT_EQ((*first)["settingsKept"], false);
  EXPECT_EQ((*first)["settings"], Json::object());

  const Json settings = {{"nimbet-thumbnail/naming/v1", "suffix"}};
  const Json work = {{"photos", Json::array({{{"path", "/사진/없는.png"}}})}};
  EXPECT_EQ(call({{"op", "write"}, {"slot", "settings"}, {"value", settings}}), Json(nullptr));
  EXPECT_EQ(call({{"op", "write"}, {"slot", "thumbnail"}, {"value", work}}), Json(nullptr));
  const Reply kept = call({{"op", "read"}});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ((*kept)["settingsKept"], true);
  EXPECT_EQ((*kept)["settings"], settings);
  EXPECT_EQ((*kept)["thumbnail"], work);
  EXPECT_TRUE((*kept)["animation"].is_null());
  // The kept work comes back unchanged although its photo does not exist; the path is reported
  // under missing instead. A slot that was never written, such as animation, reads as null.
  EXPECT_TRUE((*kept)["missing"].contains("/사진/없는.png"));
  EXPECT_EQ(call({{"op", "set_aside"}, {"slot", "settings"}}), Json("settings.json.bad"));

  // In turn: no op, an unknown op, a slot name the store does not have, a write without a value,
  // and a settings entry that is a number and not a string.
  for (const Json& bad : {Json::object(), Json{{"op", "delete"}},
                          Json{{"op", "write"}, {"slot", "../etc"}, {"value", Json::object()}},
                          Json{{"op", "write"}, {"slot", "settings"}},
                          Json{{"op", "write"}, {"slot", "settings"}, {"value", {{"k", 1}}}}}) {
    EXPECT_FALSE(call(bad)) << bad.dump();
  }
  // Neither the set_aside nor the refused writes change what the next read gives.
  EXPECT_EQ(call({{"op", "read"}}).value()["settings"], settings);

  // The photos a kept session names may be shown again in this session,
  // and no others.
  quillo::service::testing::TempFolder photos;
  const fs::path kept_photo = photos.path() / "kept.png";
  const fs::path other_photo = photos.path() / "other.png";
  std::ofstream(kept_photo) << "png";
  std::ofstream(other_photo) << "png";
  host::Grants grants;
  // The lambda holds services by reference, so calls from here on use these grants.
  services.grants = &grants;
  const Json session = {{"photos", Json::array({{{"path", kept_photo.string()}}})}};
  EXPECT_EQ(call({{"op", "write"}, {"slot", "thumbnail"}, {"value", session}}), Json(nullptr));
  // Writing a session grants nothing; only the read that hands it back to the page opens the
  // photos it names. The files hold plain text, so the grant does not depend on their content.
  EXPECT_FALSE(grants.may_read(kept_photo));
  ASSERT_TRUE(call({{"op", "read"}}));
  EXPECT_TRUE(grants.may_read(kept_photo));
  EXPECT_FALSE(grants.may_read(other_photo));
}

}  // namespace
