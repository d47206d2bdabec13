#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::service {

// The per-user folder for "install-id", "last-ping" and "banner-seen",
// created on each request; none when it cannot be made.
std::optional<std::filesystem::path> usage_folder();

// Small text files of the usage folder: read whole, written whole.
std::optional<std::string> read_small_file(const std::filesystem::path& path);
bool write_small_file(const std::filesystem::path& path, std::string_view text);

bool is_valid_install_id(std::string_view trimmed);
// Sixteen characters of a-z0-9 from a 64-bit xorshift state.
std::string make_install_id(std::uint64_t seed);

// The stored identifier, or a new one written in its place; none only when
// there is no usage folder.
std::optional<std::string> install_id();

// "nobanner" for an identifier ending in ".nb", else "banner".
std::string edition(std::string_view app_identifier);

// What the daily report did; the start hook ignores it, tests read it.
enum class PingOutcome { NoFolder, NotDue, Sent };

// File work now, the request on the background pool.
PingOutcome usage_ping();

// The start hook's entry: never throws, never waits on the network.
void run_usage_report();

// Trims ASCII white space at both ends.
std::string_view trim(std::string_view text);

}  // namespace quillo::service
