/*
 * Turns a name sent with a dropped file into one that can be stored, and derives further names
 * when that one is taken. The path is cut off first, then single characters are replaced, the ends
 * trimmed, device names prefixed and the length limited, each step working on the result of the
 * one before. An empty result is returned as it is, so callers have to check for it.
 */
#include "serve/drop_name.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/paths.h"

namespace quillo::serve {

namespace {

// Room for the suffix " (n)" and for the folder's own path on Windows.
constexpr std::size_t kMaxNameBytes = 200;

constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"com", "lpt"};

// Slashes are not listed, since the path has already been cut at the last one by the time this
// runs.
bool forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::string_view(R"(<>:"|?*)").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// "NUL.jpg", "com1.png" and "aux .gif" all open the device on Windows.
bool is_device(std::string_view name) {
  std::string stem = lower(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (std::ranges::find(kDevices, stem) != kDevices.end()) return true;
  // "com1" matches by its first three letters and one digit; "com" and "com10" do not, as the stem
  // must be exactly four bytes.
  return stem.size() == 4 && std::isdigit(static_cast<unsigned char>(stem[3])) &&
         std::ranges::find(kNumberedDevices, stem.substr(0, 3)) != kNumberedDevices.end();
}

// Cuts at a character's start, never inside one.
std::string cut_utf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::string stored_drop_name(std::string_view given) {
  std::string name = platform::sanitize_utf8(std::string(given));
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (forbidden(static_cast<unsigned char>(c))) c = '_';
  }
  name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size()
                                                                : name.find_first_not_of(' '));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return name;
  // Comes before the length check, so the added "_" is counted in the limit.
  if (is_device(name)) name.insert(0, "_");
  if (name.size() > kMaxNameBytes) {
    const auto dot = name.rfind('.');
    // Sixteen bytes, dot included, is the longest ending kept whole. A 210-byte name ending in
    // ".jpeg" keeps those 5 bytes and has its other 205 cut to 195.
    const std::string extension =
        dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    name = cut_utf8(name.substr(0, name.size() - extension.size()),
                    kMaxNameBytes - extension.size()) +
           extension;
  }
  return name;
}

std::string numbered_drop_name(const std::string& name, int n) {
  if (n <= 1) return name;
  const auto dot = name.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  // A name whose only dot comes first has no extension: ".profile" becomes ".profile (2)".
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace quillo::serve
