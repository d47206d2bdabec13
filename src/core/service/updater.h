#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillo::service {

// Where updates come from and what they replace. The defaults read the
// build settings (server, signing key, version) and the running program's
// own path; tests point them elsewhere.
struct UpdaterSettings {
  std::string manifest_url;
  std::string public_key_base64;
  std::string current_version;
  std::filesystem::path executable;
#ifdef _WIN32
  std::string platform = "windows-x86_64";
#else
  std::string platform = "linux-x86_64";
#endif
};
UpdaterSettings default_updater_settings();

// One entry of "latest.json" for this platform.
struct Release {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // base64 of the whole .minisig file
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// Numeric comparison of dotted versions (major.minor.patch, an optional
// pre-release sorting before its release). None when either is malformed.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// The newer release, none when there is nothing newer, or the reason the
// check failed.
std::expected<std::optional<Release>, std::string> check_for_update(
    const UpdaterSettings& settings);

// Downloads the release, verifies it against the signing key, and only then
// puts it in place of the executable. The old program stays untouched on
// any failure. Relaunching is the host's.
std::expected<void, std::string> download_and_install(const UpdaterSettings& settings,
                                                      const Release& release,
                                                      const DownloadListener& listener);

// The signature check alone, for bytes already in hand.
std::expected<void, std::string> verify_release(const UpdaterSettings& settings,
                                                const Release& release,
                                                std::span<const std::uint8_t> bytes);

// The start of every message of a failed install.
inline const std::string kInstallFailed = "업데이트를 설치하지 못했습니다: ";

// Writes the bytes beside the target, flushes them to disk and renames them
// over it, so the target is at every moment either the old or the new file.
std::expected<void, std::string> replace_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

}  // namespace quillo::service
