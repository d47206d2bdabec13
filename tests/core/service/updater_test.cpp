/*
 * Tests the update path from version comparison and key parsing to replacing the program file. The
 * UpdateServer fixture serves a manifest and a program from a FakeServer, with an old program in a
 * temporary folder as the file to replace. A typical test publishes a signed release, lets
 * check_for_update read the manifest, passes the release it found to download_and_install, and
 * then reads the file to see whether it changed. The UpdateSession tests run the same two steps
 * with the release held between them.
 */
#include "service/updater.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "bridge/json.h"
#include "service/minisign.h"
#ifdef _WIN32
#include "service/executable_replace_win.h"
#endif
#include "service/update_session.h"
#include "service_doubles.h"

namespace quillo::service {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// This system's key in "latest.json", and another system's.
const std::string kPlatform = UpdaterSettings{}.platform;
// Picks whichever of the two names is not this system's, so a signature made for it is for another
// platform on either system.
const std::string kOtherPlatform = kPlatform == "linux-x86_64" ? "windows-x86_64" : "linux-x86_64";

TEST(CompareVersions, NumericNotTextual) {
  // The order is -1, 0 or 1. A leading v and a +build suffix are ignored, a missing third part
  // counts as 0, a pre-release ranks below its release, and numeric pre-release parts compare as
  // numbers, so beta.2 comes before beta.10.
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"0.1.12", "0.1.12", 0},
      {"0.1.13", "0.1.12", 1},
      {"0.1.9", "0.1.12", -1},
      {"0.2.0", "0.1.99", 1},
      {"1.0.0", "0.99.99", 1},
      {"v1.2.3", "1.2.3", 0},
      {"1.2", "1.2.0", 0},
      {"1.2.3-beta.1", "1.2.3", -1},
      {"1.2.3-beta.2", "1.2.3-beta.10", -1},
      {"1.2.3-rc.1", "1.2.3-beta.9", 1},
      {"1.2.3+build7", "1.2.3", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which catches a rule applied to one side only.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
  for (const char* bad : {"", "1..2", "1.2.x", "1.2.3.4", "latest", "1.2.3-"}) {
    // Text that is not a version gives no order at all, so a caller cannot mistake it for older or
    // equal.
    EXPECT_FALSE(compare_versions(bad, "0.1.12")) << bad;
  }
}

TEST(Minisign, PublicKeyFromTheBuildSettingForm) {
  const TestKey key = TestKey::make();
  // Base64 is applied twice: the setting holds the whole key file encoded, and the file's second
  // line is itself base64.
  const auto parsed = parse_minisign_public_key_base64(base64(key.public_key_file()));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(std::equal(key.id.begin(), key.id.end(), parsed->key_id.begin()));
  EXPECT_TRUE(std::equal(key.pk.begin(), key.pk.end(), parsed->key.begin()));
  EXPECT_FALSE(parse_minisign_public_key_base64("not base64!"));
  // "Ed short" is valid base64 of 8 bytes, but a public key needs 42: 2 for the tag, 8 for the id
  // and 32 for the key.
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\n" + base64("Ed short") + "\n"));
}

// A release server with one build of the program on it, signed by `signer`.
class UpdateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(exe_, kOldProgram);
    // This is mode 0750, which the install test later expects to find on the new file.
    fs::permissions(exe_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The handlers read manifest_ and served_ at request time, so tests can publish or swap the
    // download after start().
    server_.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest_.dump(), "application/json");
    });
    server_.routes().Get("/download/quillo-thumbnail",
                         [this](const httplib::Request&, httplib::Response& res) {
                           res.set_content(served_, "application/octet-stream");
                         });
    server_.start();
    settings_.manifest_url = server_.origin() + "/latest.json";
    settings_.public_key_base64 = base64(signer_.public_key_file());
    settings_.current_version = "0.1.12";
    settings_.executable = exe_;
  }

  // Replaces the manifest only; the bytes sent come from served_, so a signature and a download
  // can be made to disagree. The signature file's text is base64-encoded once more for the
  // manifest.
  void publish(const std::string& version, const std::string& signature) {
    manifest_ = {{"version", version},
                 {"notes", "고친 점"},
                 {"pub_date", "2026-12-15T00:00:00Z"},
                 {"platforms",
                  {{kPlatform,
                    {{"url", server_.origin() + "/download/quillo-thumbnail"},
                     {"signature", base64(signature)}}}}}};
  }

  static constexpr const char* kOldProgram = "old program";
  // The literal is split because a hex escape takes in every hex digit that follows it: written in
  // one piece, the E of ELF would be read as part of the escape.
  const std::string new_program_ = std::string(
                                       "\x7f"
                                       "ELF new program ") +
                                   std::string(100'000, 'n');
  TestKey signer_ = TestKey::make();
  TempFolder folder_;
  // Built from folder_.path(), so it must stay declared below folder_.
  fs::path exe_ = folder_.path() / "quillo-thumbnail";
  FakeServer server_;
  bridge::Json manifest_;
  std::string served_ = new_program_;
  UpdaterSettings settings_;
};

TEST_F(UpdateServer, SignedNewerReleaseReplacesTheProgram) {
  for (const bool prehash : {true, false}) {
    // The first pass has replaced the file, so the old program is put back for the second
    // signature form. settings_ still says 0.1.12, which keeps 0.2.0 newer.
    write_text(exe_, kOldProgram);
    publish("0.2.0", signer_.sign(new_program_, "timestamp:1\tfile:quillo-thumbnail\tversion:0.2.0\tplatform:" + kPlatform, prehash));
    const auto found = check_for_update(settings_);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(found->has_value());
    // There are two layers to unwrap: the outer result fails on errors, and the inner optional is
    // empty when there is nothing newer.
    const Release& release = **found;
    EXPECT_EQ(release.version, "0.2.0");
    EXPECT_EQ(release.current_version, "0.1.12");
    EXPECT_EQ(release.notes, "고친 점");

    std::vector<DownloadEvent> events;
    const auto installed = download_and_install(
        settings_, release, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_text(exe_), new_program_);
#ifndef _WIN32  // modes are POSIX's
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u) << "the old file's mode carries over";
#endif

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length, new_program_.size());
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t received = 0;
    // Skips the first and last events: with 4 events it visits 1 and 2. Their chunk lengths must
    // add up to the whole program.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, new_program_.size());
  }
#ifdef _WIN32
  // Windows keeps the replaced program aside until the next start.
  remove_set_aside(exe_);
#endif
  // Only the program itself is left in its folder: no half-written copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateServer, AnythingShortOfAGoodSignatureChangesNothing) {
  const TestKey stranger = TestKey::make();
  TestKey same_id_other_key = TestKey::make();
  // With the signer's id copied, a comparison of ids passes and only the signature itself can give
  // the wrong key away.
  same_id_other_key.id = signer_.id;
  const std::string comment = "timestamp:1\tfile:quillo-thumbnail\tversion:0.2.0\tplatform:" + kPlatform;
  std::string forged_comment = signer_.sign(new_program_, comment);
  // Only the comment text changes. The signature over the program still fits, so the second
  // signature, which covers the comment, has to catch it.
  forged_comment.replace(forged_comment.find(comment), comment.size(),
                         "timestamp:2\tfile:quillo-thumbnail\tversion:0.2.0\tplatform:" + kPlatform);
  std::string tampered = new_program_;
  // One flipped bit in the middle leaves the length unchanged, so a size check would not notice.
  tampered[tampered.size() / 2] ^= 0x01;

  // The first five rows break the cryptographic check. The next four carry valid signatures, but
  // their trusted comment lacks, contradicts or repeats the version or platform, and that must be
  // refused as well. The last two hold no usable signature.
  const struct {
    const char* what;
    std::string signature;
    std::string served;
  } cases[] = {
      {"tampered download", signer_.sign(new_program_, comment), tampered},
      {"other key", stranger.sign(new_program_, comment), new_program_},
      {"other key under our key id", same_id_other_key.sign(new_program_, comment), new_program_},
      {"trusted comment altered", forged_comment, new_program_},
      {"signature of other bytes", signer_.sign("something else", comment), new_program_},
      // A genuine signature of an old build, offered under a new number.
      {"signed as another version",
       signer_.sign(new_program_, "timestamp:1 version:0.1.5 platform:" + kPlatform), new_program_},
      {"signed without a version", signer_.sign(new_program_, "timestamp:1 platform:" + kPlatform),
       new_program_},
      {"signed for another platform",
       signer_.sign(new_program_, "timestamp:1 version:0.2.0 platform:" + kOtherPlatform),
       new_program_},
      {"version signed twice",
       signer_.sign(new_program_, "version:0.2.0 version:0.1.5 platform:" + kPlatform),
       new_program_},
      {"not a signature", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", new_program_},
      {"empty", "", new_program_},
  };
  for (const auto& c : cases) {
    publish("0.2.0", c.signature);
    if (std::string(c.what) == "empty") manifest_["platforms"][kPlatform]["signature"] = "";
    served_ = c.served;
    const auto found = check_for_update(settings_);
    // The check succeeds for every row, even with an empty signature, so the refusal has to come
    // from the install.
    ASSERT_TRUE(found && found->has_value()) << c.what;
    const auto installed = download_and_install(settings_, **found, nullptr);
    EXPECT_FALSE(installed) << c.what;
    EXPECT_EQ(read_text(exe_), kOldProgram) << c.what;
  }
  // Refused downloads must not leave a temporary file beside the program.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateServer, OlderOrEqualReleaseIsNotOfferedNorInstalled) {
  for (const char* version : {"0.1.12", "0.1.11", "0.1.2", "0.1.12-rc.1"}) {
    publish(version, signer_.sign(new_program_, "timestamp:1"));
    const auto found = check_for_update(settings_);
    ASSERT_TRUE(found) << found.error();
    // Nothing newer is a success with an empty optional, not an error. 0.1.12-rc.1 counts as older
    // than the running 0.1.12.
    EXPECT_FALSE(found->has_value()) << version;

    // Even a correctly signed old build handed in directly is refused.
    Release old;
    old.version = version;
    old.url = server_.origin() + "/download/quillo-thumbnail";
    old.signature = base64(signer_.sign(new_program_, "timestamp:1"));
    EXPECT_FALSE(download_and_install(settings_, old, nullptr)) << version;
  }
  // No download was requested, so the version is compared before the program is fetched, not
  // after.
  EXPECT_TRUE(server_.seen("/download/quillo-thumbnail").empty());
  EXPECT_EQ(read_text(exe_), kOldProgram);
}

TEST_F(UpdateServer, MalformedManifestIsAnError) {
  // In turn: no platforms, a version that is not a number, no entry for this system, and an array
  // in place of an object. Each must be an error, since an empty optional would read as being up
  // to date.
  for (const bridge::Json& manifest :
       {bridge::Json{{"version", "0.2.0"}},
        bridge::Json{{"version", "soon"}, {"platforms", {{kPlatform, {{"url", "x"}}}}}},
        bridge::Json{{"version", "0.2.0"}, {"platforms", {{kOtherPlatform, {{"url", "x"}}}}}},
        bridge::Json::array()}) {
    manifest_ = manifest;
    EXPECT_FALSE(check_for_update(settings_)) << manifest.dump();
  }
}

// Keeps the progress kinds in the order they arrive. length holds the last contentLength seen,
// whatever the event's name.
class RecordingSink final : public bridge::EventSink {
 public:
  bool emit(std::string_view event, const bridge::Json& payload) override {
    if (event == "update-progress") kinds.push_back(payload.at("event").get<std::string>());
    if (payload.contains("contentLength")) length = payload["contentLength"];
    return true;
  }
  std::vector<std::string> kinds;
  bridge::Json length;
};

TEST_F(UpdateServer, SessionHoldsTheCheckedReleaseForOneInstall) {
  UpdateSession session(settings_);
  RecordingSink events;
  // Install takes its release from an earlier check, so before the first one it fails with its own
  // message.
  const auto nothing_yet = session.install(events);
  ASSERT_FALSE(nothing_yet);
  EXPECT_EQ(nothing_yet.error(), "설치할 업데이트가 없습니다");

  publish("0.2.0", signer_.sign(new_program_, "timestamp:1 version:0.2.0 platform:" + kPlatform));
  const auto found = session.check();
  ASSERT_TRUE(found) << found.error();
  // Comparing the dumped text fixes the key order too. That order is not alphabetical, so the JSON
  // type has to keep insertion order.
  EXPECT_EQ(found->dump(),
            R"({"version":"0.2.0","currentVersion":"0.1.12","notes":"고친 점","date":"2026-12-15T00:00:00Z"})");

  const auto installed = session.install(events);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(exe_), new_program_);
  ASSERT_GE(events.kinds.size(), 3u);
  EXPECT_EQ(events.kinds.front(), "Started");
  EXPECT_EQ(events.length, new_program_.size());
  EXPECT_EQ(events.kinds.back(), "Finished");
  EXPECT_FALSE(session.install(events)) << "the release is used up once installed";

  // settings_ still names 0.1.12 as the running version, though the file was replaced, so this
  // release is equal and the check answers null.
  publish("0.1.12", signer_.sign(new_program_, "timestamp:1"));
  const auto none = session.check();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
}

TEST_F(UpdateServer, ACheckThatFindsNothingKeepsTheReleaseThePageOffers) {
  UpdateSession session(settings_);
  RecordingSink events;
  publish("0.2.0", signer_.sign(new_program_, "version:0.2.0 platform:" + kPlatform));
  ASSERT_TRUE(session.check());
  // The server stops offering it (or the check is answered from a stale
  // mirror) while the prompt is still up.
  publish("0.1.12", signer_.sign(new_program_, "version:0.1.12 platform:" + kPlatform));
  const auto none = session.check();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
  // The empty check did not clear the held release. The install uses the 0.2.0 signature from the
  // first check, which fits because the server still sends the same bytes.
  const auto installed = session.install(events);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(exe_), new_program_);
}

TEST(BuildSettings, ShippedKeyIsAWellFormedPublicKey) {
  const UpdaterSettings settings = default_updater_settings();
  // 152 characters are 38 base64 groups, or 112 to 114 bytes of key file text, so a setting that
  // was cut short shows up here as well as in the parse.
  EXPECT_EQ(settings.public_key_base64.size(), 152u);
  EXPECT_TRUE(parse_minisign_public_key_base64(settings.public_key_base64));
  EXPECT_TRUE(settings.manifest_url.ends_with("/latest.json"));
}

}  // namespace
}  // namespace quillo::service
