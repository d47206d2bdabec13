/*
 * Turns the text of a --channel option into a JSON channel object, and a file-size text into a
 * byte count. parse_channel splits at the colons and tries the longest form first, using small
 * readers that check a part and store it in the channel. parse_byte_size serves its last part and
 * works in whole numbers throughout, so no rounding can shift a limit.
 */
#include "cli/channel_text.h"

#include <cctype>
#include <limits>
#include <sstream>
#include <vector>

#include "cli/size_text.h"

namespace quillo::cli {

namespace {

using bridge::Json;

// The length limit is what lets callers pass the text to std::stoul or std::stoull without a range
// error. Signs, spaces and empty text are refused too.
bool all_digits(std::string_view text, std::size_t max_length) {
  if (text.empty() || text.size() > max_length) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Stores the size only when it parses. A size stored by a form that then fails on its quality does
// no harm: the next form that matches overwrites it, or the whole channel is dropped with the
// error.
bool read_size(const std::string& text, Json& channel) {
  const auto size = parse_size(text);
  if (!size) return false;
  channel["width"] = size->width;
  channel["height"] = size->height;
  return true;
}

bool read_quality(const std::string& text, Json& channel) {
  // The digit check must come first, since std::stoul throws on text that is no number. "255"
  // passes and "256" does not.
  if (!all_digits(text, 3) || std::stoul(text) > 255) return false;
  channel["quality"] = std::stoul(text);
  return true;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const std::string kChannelUsage = "--channel expects NAME:WxH[:png|jpg[:QUALITY[:MAXSIZE]]]";

}  // namespace

std::optional<std::uint32_t> parse_byte_size(std::string_view text) {
  std::size_t digits_end = 0;
  while (digits_end < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits_end])) ||
                                      text[digits_end] == '.')) {
    ++digits_end;
  }
  const std::string_view number = text.substr(0, digits_end);
  const std::string unit = upper(text.substr(digits_end));
  std::uint64_t scale = 0;
  if (unit.empty() || unit == "B") scale = 1;
  if (unit == "KB") scale = 1000;
  if (unit == "MB") scale = 1000 * 1000;
  if (unit == "GB") scale = 1000 * 1000 * 1000;
  const std::size_t dot = number.find('.');
  // Both sides of a dot need digits, so ".5MB" and "1.MB" are refused, and "1.2.3" fails because
  // its fraction holds a second dot.
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : number.substr(dot + 1);
  if (scale == 0 || !all_digits(whole, 10) ||
      (dot != std::string_view::npos && !all_digits(fraction, 9))) {
    return std::nullopt;
  }
  // Whole bytes only: the decimal places must not go finer than one byte.
  std::uint64_t denominator = 1;
  // "1.5MB" becomes 15 over 10; times 1000000 that is 15000000, which divides evenly into 1500000
  // bytes. "0.0001KB" gives 1000 over 10000 and is refused. With at most 10 and 9 digits the
  // numerator stays below 10^19, which fits 64 bits; the product with the scale may not, so it is
  // checked before multiplying.
  for (std::size_t i = 0; i < fraction.size(); ++i) denominator *= 10;
  const std::uint64_t numerator = std::stoull(std::string(whole)) * denominator +
                                  (fraction.empty() ? 0 : std::stoull(std::string(fraction)));
  if (numerator > std::numeric_limits<std::uint64_t>::max() / scale) return std::nullopt;
  const std::uint64_t scaled = numerator * scale;
  if (scaled % denominator != 0) return std::nullopt;
  const std::uint64_t bytes = scaled / denominator;
  if (bytes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(bytes);
}

std::expected<Json, std::string> parse_channel(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ':');) parts.push_back(part);
  // std::getline yields no last part for text ending in a colon. Adding the empty one keeps
  // "A:800x600:" from reading like "A:800x600".
  if (!text.empty() && text.back() == ':') parts.emplace_back();

  const auto is_format = [](const std::string& s) { return s == "png" || s == "jpg"; };
  Json channel = {{"name", ""}, {"width", 0}, {"height", 0}, {"format", "png"}, {"quality", 100}};
  std::size_t name_parts = 0;
  // For "A:B:800x600:jpg:90" n is 5, but the part third from the end is no format, so the first
  // form fails. The second finds jpg, 800x600 and 90, which leaves two parts for the name "A:B".
  const std::size_t n = parts.size();
  if (n >= 5 && is_format(parts[n - 3]) && read_size(parts[n - 4], channel) &&
      read_quality(parts[n - 2], channel)) {
    // Everything before it says this is a ceiling, so a bad one is named
    // rather than read as part of the name.
    const auto ceiling = parse_byte_size(parts[n - 1]);
    if (!ceiling) {
      return std::unexpected("--channel \"" + text + "\": MAXSIZE expects a size such as 2MB or 500KB, "
                             "at most 4294967295 bytes, got \"" + parts[n - 1] + "\"");
    }
    channel["format"] = parts[n - 3];
    channel["maxBytes"] = *ceiling;
    name_parts = n - 4;
  } else if (n >= 4 && is_format(parts[n - 2]) && read_size(parts[n - 3], channel) &&
             read_quality(parts[n - 1], channel)) {
    channel["format"] = parts[n - 2];
    name_parts = n - 3;
  } else if (n >= 3 && is_format(parts[n - 1]) && read_size(parts[n - 2], channel)) {
    channel["format"] = parts[n - 1];
    name_parts = n - 2;
  } else if (n >= 2 && read_size(parts[n - 1], channel)) {
    name_parts = n - 1;
  }
  std::string name;
  // Puts back the colons the split removed. No matching form leaves name_parts at 0, and
  // ":800x600" matches but has an empty name; both end in the usage error.
  for (std::size_t i = 0; i < name_parts; ++i) name += (i ? ":" : "") + parts[i];
  if (name_parts == 0 || name.empty()) {
    return std::unexpected(kChannelUsage + ", got \"" + text + "\"");
  }
  channel["name"] = name;
  return channel;
}

}  // namespace quillo::cli
