/*
 * Looks up the newest release in a JSON manifest, downloads it, checks its signature and puts it
 * in place of the executable. check_for_update returns a Release only when compare_versions ranks
 * it above the running version. download_and_install takes such a Release, compares the versions
 * again, holds the download in memory and hands the bytes to replace_executable only once
 * verify_release has accepted them. No state is kept here between calls: it travels in the
 * settings and the Release, and a failure comes back as text.
 */
#include "service/updater.h"

#include <vector>

#include "bridge/json.h"
#include "platform/process.h"
#include "quillo/build_config.h"
#include "service/http_client.h"
#include "service/minisign.h"
#include "service/server_addresses.h"

namespace quillo::service {

namespace fs = std::filesystem;

namespace {

const std::string kCheckFailed = "업데이트 정보를 받지 못했습니다: ";
const std::string kBadManifest = "업데이트 정보가 올바르지 않습니다";
const std::string kNotNewer = "설치된 버전보다 새 버전이 아닙니다";
const std::string kDownloadFailed = "업데이트를 내려받지 못했습니다: ";
const std::string kNoSignature = "업데이트에 서명이 없습니다";
const std::string kNoKey = "업데이트 공개 키가 설정되지 않았습니다";
const std::string kSignedForOther = "업데이트 서명이 이 버전을 보증하지 않습니다";

constexpr std::chrono::seconds kManifestTimeout{30};
constexpr std::chrono::minutes kDownloadTimeout{30};
constexpr std::size_t kManifestLimit = 1u << 20;
constexpr std::size_t kDownloadLimit = 512u << 20;

struct Version {
  std::vector<std::uint64_t> core;
  std::vector<std::string> pre;
};

// True when std::stoull can take the text without throwing: not empty, digits only, and at most 18
// of them, since every 18-digit number fits in 64 bits.
bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 18 &&
         s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
// parse_version relies on this to reject stray dots instead of skipping them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(sep, start);
    parts.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Reads "v1.2-beta.3+7" as core {1, 2, 0} and pre {"beta", "3"}. Missing core numbers become zero,
// so "1.2" equals "1.2.0"; a fourth number, an empty part or a non-digit in the core makes the
// version malformed.
std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  // Cut before the dash is looked for, because the metadata may hold a dash itself: "1.0.0+a-b" is
  // not a pre-release.
  text = text.substr(0, text.find('+'));  // build metadata does not order
  const std::size_t dash = text.find('-');
  Version v;
  for (const std::string_view part : split(text.substr(0, dash), '.')) {
    if (!all_digits(part)) return std::nullopt;
    v.core.push_back(std::stoull(std::string(part)));
  }
  if (v.core.size() > 3) return std::nullopt;
  v.core.resize(3, 0);
  if (dash != std::string_view::npos) {
    for (const std::string_view part : split(text.substr(dash + 1), '.')) {
      if (part.empty()) return std::nullopt;
      v.pre.emplace_back(part);
    }
  }
  return v;
}

int compare_identifiers(const std::string& a, const std::string& b) {
  const bool na = all_digits(a), nb = all_digits(b);
  // By value, so "2" sorts before "10"; as text the order would be reversed.
  if (na && nb) {
    const auto x = std::stoull(a), y = std::stoull(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers sort first
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

UpdaterSettings default_updater_settings() {
  UpdaterSettings s;
  s.manifest_url = update_base_url() + "/latest.json";
  s.public_key_base64 = update_public_key();
  s.current_version = build::kVersion;
  s.executable = platform::own_executable();
  return s;
}

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto x = parse_version(a), y = parse_version(b);
  if (!x || !y) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (x->core[i] != y->core[i]) return x->core[i] < y->core[i] ? -1 : 1;
  }
  // With equal cores, the version without a pre-release is the newer one: 1.0.0 ranks above
  // 1.0.0-rc.1.
  if (x->pre.empty() || y->pre.empty()) {
    if (x->pre.empty() == y->pre.empty()) return 0;
    return x->pre.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
    if (const int c = compare_identifiers(x->pre[i], y->pre[i]); c != 0) return c;
  }
  // Every shared identifier was equal, so the longer list is newer: 1.0.0-beta ranks below
  // 1.0.0-beta.1.
  if (x->pre.size() == y->pre.size()) return 0;
  return x->pre.size() < y->pre.size() ? -1 : 1;
}

std::expected<std::optional<Release>, std::string> check_for_update(
    const UpdaterSettings& settings) {
  HttpRequest request;
  request.url = settings.manifest_url;
  request.total_timeout = kManifestTimeout;
  request.body_limit = kManifestLimit;
  const auto response = http_get(request);
  if (!response) return std::unexpected(kCheckFailed + response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(kCheckFailed + std::to_string(response->status) + " " +
                           std::string(reason_phrase(response->status)));
  }
  Release release;
  // Broken JSON, a missing platform entry, version or url, and a field of the wrong type all
  // throw, and the one handler below turns them into the same message. Notes and date may be
  // absent and are then empty.
  try {
    const auto manifest = bridge::Json::parse(response->body);
    const auto& entry = manifest.at("platforms").at(settings.platform);
    release.version = manifest.at("version").get<std::string>();
    release.notes = manifest.value("notes", std::string());
    release.pub_date = manifest.value("pub_date", std::string());
    release.url = entry.at("url").get<std::string>();
    // A missing signature does not fail the check; download_and_install refuses such a release.
    release.signature = entry.value("signature", std::string());
  } catch (const std::exception&) {
    return std::unexpected(kBadManifest);
  }
  release.current_version = settings.current_version;
  const auto order = compare_versions(release.version, settings.current_version);
  // No order means that one of the two versions could not be parsed.
  if (!order) return std::unexpected(kBadManifest);
  if (*order <= 0) return std::optional<Release>{};
  return std::optional<Release>{std::move(release)};
}

std::expected<void, std::string> verify_release(const UpdaterSettings& settings,
                                                const Release& release,
                                                std::span<const std::uint8_t> bytes) {
  // Without a key nothing can be verified, so the release is refused rather than installed
  // unchecked.
  if (settings.public_key_base64.empty()) return std::unexpected(kNoKey);
  if (release.signature.empty()) return std::unexpected(kNoSignature);
  const auto key = parse_minisign_public_key_base64(settings.public_key_base64);
  if (!key) return std::unexpected(key.error());
  const auto signature_file = decode_base64(release.signature);
  if (!signature_file) return std::unexpected(kNoSignature);
  // On success this yields the trusted comment, whose fields are compared with the release below.
  const auto comment = verify_minisign(*key, *signature_file, bytes);
  if (!comment) return std::unexpected(comment.error());
  // The manifest's version is not signed, the trusted comment is: a
  // genuine old build offered under a new number must not pass.
  if (trusted_field(*comment, "version") != release.version ||
      trusted_field(*comment, "platform") != settings.platform) {
    return std::unexpected(kSignedForOther);
  }
  return {};
}

std::expected<void, std::string> download_and_install(const UpdaterSettings& settings,
                                                      const Release& release,
                                                      const DownloadListener& listener) {
  // The manifest is checked again here: a release handed in from elsewhere
  // must not roll the program back to an older, signed but flawed build.
  const auto order = compare_versions(release.version, settings.current_version);
  if (!order || *order <= 0) return std::unexpected(kNotNewer);
  // verify_release would refuse this as well, but only after the whole download.
  if (release.signature.empty()) return std::unexpected(kNoSignature);

  HttpRequest request;
  request.url = release.url;
  request.total_timeout = kDownloadTimeout;
  request.body_limit = kDownloadLimit;
  request.on_start = [&](std::optional<std::uint64_t> length) {
    if (listener) listener({DownloadEvent::Kind::Started, length, 0});
  };
  request.on_chunk = [&](std::size_t n) {
    if (listener) listener({DownloadEvent::Kind::Progress, std::nullopt, n});
  };
  const auto response = http_get(request);
  if (!response) return std::unexpected(kDownloadFailed + response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(kDownloadFailed + std::to_string(response->status) + " " +
                           std::string(reason_phrase(response->status)));
  }
  // Sent before verification and installation, so it marks the end of the transfer only; whether
  // the update succeeded is told by the return value.
  if (listener) listener({DownloadEvent::Kind::Finished, std::nullopt, 0});

  // A view into the response body, not a copy: response must stay alive and unchanged until
  // replace_executable returns.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(response->body.data());
  const std::span<const std::uint8_t> data(bytes, response->body.size());
  // Must come before replace_executable, which gets exactly the bytes checked here.
  if (auto verified = verify_release(settings, release, data); !verified) return verified;
  if (settings.executable.empty())
    return std::unexpected(kInstallFailed + "실행 파일 위치를 알 수 없습니다");
  return replace_executable(settings.executable, data);
}

}  // namespace quillo::service
