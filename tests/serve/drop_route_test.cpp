// The drop route of the loopback server: a browser's drop carries bytes, which
// the server keeps in a private folder of the session and answers a path for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "core/service/service_doubles.h"
#include "platform/paths.h"
#include "host/scripted_dialogs.h"
#include "serve/drop_name.h"
#include "serve/raw_socket.h"
#include "serve/server.h"

namespace {

using quillo::bridge::Json;
using quillo::platform::path_from_utf8;
using quillo::platform::path_to_utf8;
using quillo::service::testing::ScopedEnv;
using quillo::testing::RawConnection;
namespace fs = std::filesystem;

// Percent-encodes a name byte by byte for use in a query, so "사" becomes "%EC%82%AC". The loop
// variable is an unsigned char because std::isalnum is undefined for negative values, which bytes
// above 0x7F could give as plain char.
std::string query_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives each test its own running server with small limits and a cache folder under root_. The
// environment is set while the members are built, so it is in place before SetUp starts the
// server.
class DropRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto scripted = quillo::host::ScriptedDialogs::from_json_text("{}");
    ASSERT_TRUE(scripted);
    dialogs_ = std::make_unique<quillo::host::ScriptedDialogs>(std::move(*scripted));
    quillo::serve::Options options;
    options.page = quillo::page::embedded_files();
    // Only a pointer is lent, so dialogs_ must outlive the server. It is declared before server_
    // and therefore destroyed after it.
    options.services.dialogs = dialogs_.get();
    // The tests below rely on these numbers: 1000 bytes is the largest file accepted, and 5 files
    // the largest batch.
    options.drops.file_bytes = 1000;
    options.drops.batch_files = 5;
    options.drops.spare_bytes = 0;
    server_ = std::make_unique<quillo::serve::Server>(std::move(options));
    auto port = server_->start();
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
  }
  void TearDown() override {
    // The server goes first so that it is no longer using the folder when the tree is deleted.
    server_.reset();
    fs::remove_all(root_);
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers with_token() const { return {{"X-Quillo-Token", server_->token()}}; }

  struct Answer {
    int status = 0;
    Json body;
  };
  // Status 0 means that no answer came at all. A body that is not JSON is kept as a JSON string,
  // so a failed check can still print it.
  Answer post(const std::string& path, const std::string& body, const httplib::Headers& headers) {
    auto result = client().Post(path, headers, body, "application/octet-stream");
    if (!result) return {};
    Json parsed = Json::parse(result->body, nullptr, false);
    return {result->status, parsed.is_discarded() ? Json(result->body) : parsed};
  }
  Answer drop(const std::string& name, const std::string& bytes) {
    return post("/api/drop?name=" + query_text(name), bytes, with_token());
  }
  // Returns an empty path when the drop fails, since an ASSERT cannot be used in a function that
  // returns a value. Callers that build on the path may need to check it.
  fs::path dropped(const std::string& name, const std::string& bytes) {
    const Answer answer = drop(name, bytes);
    EXPECT_EQ(answer.status, 200) << name << " " << answer.body;
    return answer.status == 200 ? path_from_utf8(answer.body["value"].get<std::string>()) : fs::path();
  }

  // Where every session's folder goes: the user's cache folder on Linux, the
  // user's temporary folder on Windows.
  static fs::path drop_parent() {
    return quillo::platform::user_cache_folder() / "quillo-thumbnail-drops";
  }

  // The process id keeps test programs running side by side apart. root_ must stay above cache_,
  // whose initializer reads it.
  fs::path root_ = fs::temp_directory_path() / ("quillo-drop-route-" + std::to_string(::getpid()));
  ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "cache").string()};
  std::unique_ptr<quillo::host::ScriptedDialogs> dialogs_;
  std::unique_ptr<quillo::serve::Server> server_;
  int port_ = 0;
};

TEST_F(DropRouteTest, KeepsEachDroppedFileUnderItsOwnNameInAPrivateFolder) {
  const std::string port = std::to_string(port_);
  const std::string token = server_->token();
  const struct {
    // Also printed on failure, and its beginning picks out the row that gets the file key, so
    // rewording that row changes what is tested.
    const char* why;
    std::string name;
    httplib::Headers headers;
    int status;
    const char* stored;  // the name kept, for an answered drop
  } cases[] = {
      {"a photo", "사진 1.jpg", with_token(), 200, "사진 1.jpg"},
      {"no token", "b.jpg", {}, 403, nullptr},
      {"the file key in place of the token", "b.jpg", {}, 403, nullptr},
      {"another origin", "b.jpg", {{"X-Quillo-Token", token}, {"Origin", "http://evil.example"}}, 403, nullptr},
      {"another port's page", "b.jpg", {{"X-Quillo-Token", token}, {"Origin", "http://127.0.0.1:1"}}, 403, nullptr},
      {"a page of another site", "b.jpg", {{"X-Quillo-Token", token}, {"Sec-Fetch-Site", "cross-site"}}, 403, nullptr},
      {"climbing out with ..", "../../escape.jpg", with_token(), 200, "escape.jpg"},
      {"a Windows path", R"(C:\Users\a\..\secret.png)", with_token(), 200, "secret.png"},
      {"forbidden characters", "a<b>:c|d?.png", with_token(), 200, "a_b__c_d_.png"},
      {"a device name", "CON.jpg", with_token(), 200, "_CON.jpg"},
      {"trailing dots and blanks", "shoe.gif. . ", with_token(), 200, "shoe.gif"},
      {"nothing but dots", "..", with_token(), 415, nullptr},
      {"not a picture", "notes.txt", with_token(), 415, nullptr},
  };
  for (const auto& c : cases) {
    // The name is part of the content, so a file stored under the wrong name would show. The
    // refused "notes.txt" gets the same opening bytes as the photos, so its 415 cannot come from
    // different leading bytes.
    const std::string bytes = "\xFF\xD8 " + c.name;
    // The file key belongs to the running server and goes into the query, where it must not stand
    // in for the token header on this route.
    const std::string path = std::string("/api/drop?name=") + query_text(c.name) +
                             (std::string(c.why).starts_with("the file key") ? "&key=" + server_->file_key() : "");
    const Answer answer = post(path, bytes, c.headers);
    ASSERT_EQ(answer.status, c.status) << c.why << " " << answer.body;
    if (c.status == 403) continue;
    // A row without a stored name was refused for its name, and the answer must still carry a text
    // to show.
    if (c.stored == nullptr) {
      EXPECT_EQ(answer.body["ok"], false) << c.why;
      EXPECT_FALSE(answer.body["error"].get<std::string>().empty()) << c.why;
      continue;
    }
    const std::string text = answer.body["value"].get<std::string>();
    const fs::path stored = path_from_utf8(text);
    // Comparing the parent folder proves that no part of the given path survived, whatever the
    // file is called.
    EXPECT_EQ(stored.parent_path(), server_->drop_folder()) << c.why;
    EXPECT_EQ(path_to_utf8(stored.filename()), c.stored) << c.why;
    EXPECT_EQ(file_bytes(stored), bytes) << c.why;
    // The page may show it, as it may a picked photo.
    auto shown = client().Get("/api/file", {{"path", text}}, with_token());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200) << c.why;
  }
  const fs::path folder = server_->drop_folder();
  EXPECT_EQ(folder.parent_path(), drop_parent());
  // Nothing outside the folder was written, and nothing refused was kept.
  EXPECT_FALSE(fs::exists(drop_parent() / "escape.jpg"));
  // The session's folder lies directly in drop_parent(), so "../../escape.jpg" taken literally
  // would land here, two levels up.
  EXPECT_FALSE(fs::exists(drop_parent().parent_path() / "escape.jpg"));
  std::size_t kept = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++kept;
  // Six rows expect 200, each with a different stored name. A partial file left by a refused drop
  // would raise the count.
  EXPECT_EQ(kept, 6u);
  // On Windows the user's own temporary folder keeps other users out.
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The folder's mode is compared whole, while for the file below it is enough that group and
  // others have no rights.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "사진 1.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
#endif
}

TEST_F(DropRouteTest, TheSameFileDroppedAgainIsOneFileAndAnotherOfItsNameIsNumbered) {
  // A name already taken is settled by content: equal bytes give back the existing path, and
  // different bytes get the next number. Dropping "two" again at the end must find "상품 (2).png"
  // and not create a fourth file, so the numbered copies are compared too.
  const fs::path first = dropped("상품.png", "one");
  EXPECT_EQ(dropped("상품.png", "one"), first);
  const fs::path other = dropped("상품.png", "two");
  EXPECT_EQ(path_to_utf8(other.filename()), "상품 (2).png");
  EXPECT_EQ(path_to_utf8(dropped("상품.png", "three").filename()), "상품 (3).png");
  EXPECT_EQ(dropped("상품.png", "two"), other);
  EXPECT_EQ(file_bytes(first), "one");
}

TEST_F(DropRouteTest, ABatchTooLargeForTheLimitsOrTheDiskIsRefusedBeforeAByteIsSent) {
  // Each refused row breaks one rule. The batch of 6 is one over the count and 1001 is one byte
  // over the size. The last row keeps to both limits but announces 2^62 bytes in total, so only
  // the disk check can refuse it.
  const struct {
    const char* why;
    std::string query;
    int status;
    const char* text;  // the start of the seller's text
  } cases[] = {
      {"within the limits", "count=5&largest=1000&total=5000", 200, nullptr},
      {"one file too many", "count=6&largest=10&total=60", 413, "한 번에 넣을 수 있는 파일은 5개까지입니다(6개를 놓았습니다)"},
      {"one file too large", "count=1&largest=1001&total=1001", 413, "1MB가 넘는 파일은 넣을 수 없습니다"},
      {"more than the disk holds", "count=5&largest=1000&total=4611686018427387904", 507, "디스크 공간이 모자라"},
  };
  for (const auto& c : cases) {
    const Answer answer = post("/api/drop/plan?" + c.query, "", with_token());
    EXPECT_EQ(answer.status, c.status) << c.why << " " << answer.body;
    if (c.text != nullptr) {
      // Only the start is compared, so the rest of the message may vary.
      EXPECT_TRUE(answer.body["error"].get<std::string>().starts_with(c.text)) << c.why << " " << answer.body;
    }
  }
  // A file announced over the limit is answered before its body is sent
  // (the bodies are left out: a client still sending when the server hangs
  // up may read a reset instead of the answer, on Windows above all).
  for (const char* length : {"1001", "2147483648"}) {
    // A raw socket is used because an ordinary client would go on to send the body. The second
    // length, 2^31, is one more than a signed 32-bit integer holds, so it also shows that the size
    // is not cut down to a small or negative number.
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    connection.send("POST /api/drop?name=a.jpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nX-Quillo-Token: " + server_->token() + "\r\nContent-Length: " + length +
                    "\r\n\r\n");
    EXPECT_EQ(connection.status(), 413) << length;
  }
  // A file of exactly the limit is taken.
  EXPECT_EQ(drop("limit.jpg", std::string(1000, 'x')).status, 200);
  // As is one whose size is not told.
  RawConnection unsized(port_);
  // Chunked encoding announces no length, and the answer is 411, so a drop has to state its size
  // up front. No chunk is sent, which means the answer rests on the headers alone.
  unsized.send("POST /api/drop?name=a.jpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nX-Quillo-Token: " + server_->token() + "\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(unsized.status(), 411);
}

TEST_F(DropRouteTest, AFileCutShortIsNotKept) {
  // The finished drop reveals the session's folder, and its file serves at the end to show that
  // cleaning up spares its neighbours.
  const fs::path folder = dropped("whole.jpg", "whole").parent_path();
  ASSERT_FALSE(folder.empty());
  RawConnection connection(port_);
  ASSERT_TRUE(connection.connected());
  // Announces 900 bytes, which is within the limit, and sends 400, leaving the server waiting for
  // the other 500.
  connection.send("POST /api/drop?name=half.jpg HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                  "\r\nX-Quillo-Token: " + server_->token() + "\r\nContent-Length: 900\r\n\r\n" +
                  std::string(400, 'x'));
  // Polls every 20 ms for up to 5 seconds, as the server writes and deletes in its own time. The
  // argument says whether the file is awaited or its removal.
  const auto settle = [&](bool present) {
    for (int i = 0; i < 250 && fs::exists(folder / "half.jpg") != present; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(folder / "half.jpg") == present;
  };
  // The partial file must be seen first. Without this step the check after hanging up would pass
  // even if nothing had ever been written.
  ASSERT_TRUE(settle(true));
  connection.hang_up();
  EXPECT_TRUE(settle(false));
  EXPECT_TRUE(fs::exists(folder / "whole.jpg"));
}

TEST_F(DropRouteTest, FilesGoWhenReleasedAndTheFolderWhenTheServerStops) {
  // A session that ended without cleaning up left its folder behind.
  const fs::path parent = drop_parent();
  // SetUp has already started the server, so this folder appears too late for a cleanup at start.
  // The check after the two drops therefore shows that leftovers are cleared by then.
  fs::create_directories(parent / "999999999-dead" );
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next step.
  std::ofstream(parent / "999999999-dead" / "old.jpg") << "old";
  const fs::path outside = root_ / "mine.jpg";
  fs::create_directories(root_);
  std::ofstream(outside) << "mine";
  ASSERT_TRUE(fs::exists(outside));

  const fs::path kept = dropped("kept.jpg", "k");
  const fs::path released = dropped("released.jpg", "r");
  EXPECT_FALSE(fs::exists(parent / "999999999-dead"));
  // The same file named from inside the folder, climbing out with "..".
  const fs::path climbing = server_->drop_folder() / outside.lexically_relative(server_->drop_folder());
  ASSERT_EQ(*climbing.lexically_relative(server_->drop_folder()).begin(), "..");
  for (const fs::path& path : {released, outside, climbing}) {
    // All three requests get 200, including the two that name a file outside, so the status does
    // not tell whether anything was deleted. The existence checks below do.
    EXPECT_EQ(post("/api/drop/release?path=" + query_text(path_to_utf8(path)), "", with_token()).status, 200);
  }
  EXPECT_FALSE(fs::exists(released));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(outside));
  // Releasing needs the token as well, even for a file that the session does hold.
  EXPECT_EQ(post("/api/drop/release?path=" + query_text(path_to_utf8(kept)), "", {}).status, 403);

  // The path is copied before the stop, since it is needed afterwards to check that the folder is
  // gone.
  const fs::path folder = server_->drop_folder();
  server_->stop();
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(outside));
}

TEST(DropName, KeepsTheSellersNameWhereverItIsSafe) {
  // Device names are matched on the part before the first dot, with blanks at its end ignored, so
  // "nul.tar.gif" and "com1 .png" get an underscore while "com10.png" does not. An empty result
  // means that no usable name is left. A byte that is not valid UTF-8 becomes U+FFFD, three bytes
  // long. The longest name is 200 bytes including the extension, hence 195 letters before ".jpeg".
  const struct {
    std::string given;
    std::string kept;
  } cases[] = {
      {"사진 1.jpg", "사진 1.jpg"},
      {"a/b/c.png", "c.png"},
      {"..", ""},
      {"...", ""},
      {"  .jpg", ".jpg"},
      {"nul.tar.gif", "_nul.tar.gif"},
      {"com1 .png", "_com1 .png"},
      {"com10.png", "com10.png"},
      {"console.png", "console.png"},
      {"tab\there.jpg", "tab_here.jpg"},
      {"bad\xFF.jpg", "bad\xEF\xBF\xBD.jpg"},
      {std::string(300, 'a') + ".jpeg", std::string(195, 'a') + ".jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(quillo::serve::stored_drop_name(c.given), c.kept) << c.given;
  // Long Korean names are cut between characters, never inside one.
  std::string korean;
  // Each "가" takes 3 bytes, so the name has 304 with its extension and must be cut.
  for (int i = 0; i < 100; ++i) korean += "가";
  const std::string cut = quillo::serve::stored_drop_name(korean + ".jpg");
  EXPECT_LE(cut.size(), 200u);
  // Taking off the 4 bytes of ".jpg" must leave whole characters. Of the 196 bytes available, 65
  // characters fill 195, so a full cut gives 199 bytes and not 200.
  EXPECT_EQ((cut.size() - 4) % 3, 0u);
  // The number goes before the last extension only. In ".jpg" the leading dot starts the name and
  // not an extension, so the number goes at the end.
  EXPECT_EQ(quillo::serve::numbered_drop_name("a.b.jpg", 2), "a.b (2).jpg");
  EXPECT_EQ(quillo::serve::numbered_drop_name(".jpg", 3), ".jpg (3)");
}

}  // namespace
