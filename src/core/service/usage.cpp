/*
 * Sends a usage report at most about once a day, carrying a random install identifier, the version
 * and the edition. run_usage_report wraps usage_ping, which reads the time of the last report from
 * "last-ping", stores the new time, gets the identifier from install_id and passes the finished
 * URL to send_report. The state lives in small text files in the usage folder, so it lasts across
 * runs; without that folder nothing is sent.
 */
#include "service/usage.h"

#include <bit>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/paths.h"
#include "quillo/build_config.h"
#include "service/background_pool.h"
#include "service/clock.h"
#include "service/http_client.h"
#include "service/server_addresses.h"

namespace quillo::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIdAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint64_t kDaySeconds = 86'400;

std::uint64_t now_nanoseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// Unsigned decimal with an optional leading "+"; anything else is unreadable.
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161 a next digit of 5
    // gives exactly UINT64_MAX and passes, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<fs::path> usage_folder() {
  const fs::path folder = platform::usage_folder();
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The second test makes sure that the path really is a directory.
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool write_small_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the state is tested, so that an error while flushing the buffer also counts as a
  // failure.
  out.close();
  return !out.fail();
}

// Expects text already trimmed. Upper case is accepted too, although make_install_id produces
// lower case only.
bool is_valid_install_id(std::string_view trimmed) {
  if (trimmed.size() != 16) return false;
  for (const char c : trimmed) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The same seed always gives the same identifier, and the seed must not be zero. Each round
// advances the state and picks one character: seed 1 first becomes 1082269761, which leaves 33
// modulo 36 and so picks "7".
std::string make_install_id(std::uint64_t seed) {
  std::uint64_t state = seed;
  std::string id;
  for (int i = 0; i < 16; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    id += kIdAlphabet[state % kIdAlphabet.size()];
  }
  return id;
}

std::optional<std::string> install_id() {
  const auto folder = usage_folder();
  if (!folder) return std::nullopt;
  const fs::path file = *folder / "install-id";
  // A missing file or a text that fails the check falls through to a new identifier, which
  // overwrites it.
  if (const auto stored = read_small_file(file)) {
    const std::string_view id = trim(*stored);
    if (is_valid_install_id(id)) return std::string(id);
  }
  // The clock alone would collide for two installs started in the same
  // instant; the stack address differs between runs (ASLR).
  int local = 0;
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local));
  // The rotation moves the address up to bits where the clock hardly changes from one run to the
  // next.
  std::uint64_t seed = now_nanoseconds() ^ std::rotl(address, 17);
  if (seed == 0) seed = 0x9E3779B97F4A7C15ull;  // xorshift would stay at zero
  std::string id = make_install_id(seed);
  write_small_file(file, id);
  return id;
}

std::string edition(std::string_view app_identifier) {
  return app_identifier.ends_with(".nb") ? "nobanner" : "banner";
}

PingOutcome usage_ping() {
  const auto folder = usage_folder();
  if (!folder) return PingOutcome::NoFolder;
  const std::uint64_t now = now_unix_seconds();
  const fs::path file = *folder / "last-ping";
  if (const auto stored = read_small_file(file)) {
    if (const auto last = parse_seconds(trim(*stored))) {
      // A stored time later than now, as after the clock was set back, counts as zero elapsed; the
      // unsigned subtraction would otherwise wrap to a huge value.
      const std::uint64_t elapsed = *last > now ? 0 : now - *last;
      // 86,399 seconds is still too early, 86,400 is due. An absent or unreadable time skips this
      // test and counts as due.
      if (elapsed < kDaySeconds) return PingOutcome::NotDue;
    }
  }
  // Recorded before sending: a failed report waits a day like a good one.
  write_small_file(file, std::to_string(now));
  const auto id = install_id();
  if (!id) return PingOutcome::NoFolder;
  // The identifier is ASCII letters and digits only, so it needs no escaping in the query.
  const std::string url = update_base_url() + "/ping?id=" + *id + "&v=" + build::kVersion +
                          "&e=" + edition(build::kAppIdentifier);
  send_report(url);
  // Says that the report was handed over, not that the server received it.
  return PingOutcome::Sent;
}

void run_usage_report() {
  try {
    (void)usage_ping();
  } catch (...) {
    // Nothing in the start hook may stop the program.
  }
}

}  // namespace quillo::service
