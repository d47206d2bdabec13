/*
 * Fetches the banner list, reports a banner as seen at most once per Korean day and builds the
 * address a click opens. Image paths from the page first pass through banner_name, whose result
 * serves as both the key in the day's record and the name in the query. That record is a small
 * file in the usage folder: the day number on the first line, then one name per line. The run_
 * functions adapt these calls to the bridge and decide which failures the page gets to see.
 */
#include "service/banner.h"

#include <chrono>
#include <vector>

#include "platform/paths.h"
#include "quillo/build_config.h"
#include "service/background_pool.h"
#include "service/clock.h"
#include "service/http_client.h"
#include "service/server_addresses.h"
#include "service/usage.h"

namespace quillo::service {

namespace fs = std::filesystem;

namespace {

const std::string kBadStatus = "배너 목록을 받지 못했습니다 (";
const std::string kListTooLarge = "배너 목록이 너무 큽니다";

constexpr std::chrono::seconds kListTimeout{20};
// Nine hours, Korea's offset from UTC, which has no daylight saving time.
constexpr std::uint64_t kKoreaOffsetSeconds = 32'400;
constexpr std::size_t kMaxNameLength = 120;
constexpr std::string_view kProgramKey = "thumbnail";

// Accepts LF and CRLF endings. Empty text gives one empty line, so the result always has a front.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Nothing is percent-encoded here. The name needs none, because banner_name lets through only
// letters, digits, dot, underscore and hyphen.
std::string report_query(const std::string& name, const std::string& id) {
  return "?b=" + name + "&a=" + std::string(kProgramKey) + "&id=" + id + "&v=" + build::kVersion;
}

}  // namespace

// Reduces a path with either kind of slash to its last part, or to nothing if that part is unfit
// for a query or a line of the record: "img/spring-1.png" gives "spring-1.png", "img/a b.png"
// gives an empty string.
std::string banner_name(std::string_view image) {
  const std::size_t cut = image.find_last_of("/\\");
  if (cut != std::string_view::npos) image.remove_prefix(cut + 1);
  image = trim(image);
  if (image.empty() || image.size() > kMaxNameLength) return {};
  for (const char c : image) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return {};
  }
  return std::string(image);
}

std::uint64_t banner_day(std::uint64_t unix_seconds) {
  // The day turns at 15:00 UTC, midnight in Korea: 53,999 gives day 0, and 54,000 + 32,400 =
  // 86,400 gives day 1.
  return (unix_seconds + kKoreaOffsetSeconds) / 86'400;
}

std::expected<std::string, std::string> banner_fetch() {
  HttpRequest request;
  request.url = banner_origin() + "/quillo/banner/banner.json";
  request.total_timeout = kListTimeout;
  // Raw bytes never shrink when made valid UTF-8, so one byte over the
  // limit already settles it; no need to hold more.
  request.body_limit = kBannerListLimit + 1;
  auto response = http_get(request);
  // The status settles the outcome before the body does: an error page
  // too long to hold is still an error page.
  const long status = response ? response->status : response.error().status;
  // Status 0 carries no HTTP answer to judge, so it falls through to the error's own message
  // below.
  if (status != 0 && (status < 200 || status > 299)) {
    std::string text = std::to_string(status);
    const std::string_view reason = reason_phrase(status);
    if (!reason.empty()) text += " " + std::string(reason);
    return std::unexpected(kBadStatus + text + ")");
  }
  if (!response) {
    if (response.error().too_large) return std::unexpected(kListTooLarge);
    return std::unexpected(response.error().message);
  }
  std::string text = platform::sanitize_utf8(response->body);
  // Measured again after the repair, since one invalid byte grows to three and can push a body
  // that fitted over the limit.
  if (text.size() > kBannerListLimit) return std::unexpected(kListTooLarge);
  return text;
}

SeenOutcome banner_seen(std::string_view image) {
  const std::string name = banner_name(image);
  if (name.empty()) return SeenOutcome::Refused;
  const auto folder = usage_folder();
  if (!folder) return SeenOutcome::NoFolder;
  const std::string today = std::to_string(banner_day(now_unix_seconds()));
  const fs::path file = *folder / "banner-seen";

  std::vector<std::string> names;
  if (const auto stored = read_small_file(file)) {
    std::vector<std::string> lines = split_lines(*stored);
    // Names stored under another day are dropped, so the record starts afresh each day and does
    // not grow without end.
    if (!lines.empty() && lines.front() == today) names.assign(lines.begin() + 1, lines.end());
  }
  for (const std::string& seen : names) {
    if (seen == name) return SeenOutcome::AlreadyToday;
  }
  names.push_back(name);
  std::string text = today;
  for (const std::string& seen : names) text += "\n" + seen;
  // Rewrites the whole record, with today's number first as the reading above expects.
  write_small_file(file, text);

  const auto id = install_id();
  if (!id) return SeenOutcome::NoFolder;
  const std::string url = banner_origin() + "/quillo/seen.php" + report_query(name, *id);
  send_report(url);
  return SeenOutcome::Sent;
}

std::string banner_click_url(std::string_view image) {
  const std::string name = banner_name(image);
  if (name.empty()) return {};
  // A missing install id leaves the id field empty instead of failing: the click should still
  // reach its target.
  const std::string id = install_id().value_or(std::string());
  return banner_origin() + "/quillo/go.php" + report_query(name, id);
}

bridge::Reply run_banner_fetch(const bridge::Args&, bridge::EventSink&) {
  auto text = banner_fetch();
  if (!text) return std::unexpected(text.error());
  return bridge::Json(std::move(*text));
}

// Only a missing or unusable argument is an error to the page; the outcome of banner_seen is
// dropped and the reply is null.
bridge::Reply run_banner_seen(const bridge::Args& args, bridge::EventSink&) {
  const auto image = args.get<std::string>("image");
  if (!image) return std::unexpected(image.error());
  try {
    (void)banner_seen(*image);
  } catch (...) {
    // Silent by design: the strip keeps rotating whatever happens here.
  }
  return bridge::Json(nullptr);
}

bridge::Reply run_banner_click_url(const bridge::Args& args, bridge::EventSink&) {
  const auto image = args.get<std::string>("image");
  if (!image) return std::unexpected(image.error());
  try {
    return bridge::Json(banner_click_url(*image));
  } catch (...) {
    // The same empty string a refused name gives, so the page has a single case for "no address".
    return bridge::Json(std::string());
  }
}

}  // namespace quillo::service
