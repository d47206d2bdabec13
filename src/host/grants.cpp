#include "host/grants.h"

#include <algorithm>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "imaging/codecs/formats.h"
#include "platform/paths.h"

namespace quillo::host {

namespace {

namespace fs = std::filesystem;

// The pictures the page shows; anything else (keys, documents, the page's
// own scripts) is never served, wherever it sits. As UTF-8: the system's
// narrow text may not hold every name on Windows.
bool is_picture(const fs::path& file) {
  return imaging::has_image_extension(platform::path_to_utf8(file.extension()));
}

#ifdef _WIN32
// "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is "\\server\share".
fs::path without_long_prefix(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.starts_with(LR"(\\?\UNC\)")) return fs::path(LR"(\\)" + text.substr(8));
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\??\)")) return fs::path(text.substr(4));
  return path;
}

bool same_element(const fs::path& a, const fs::path& b) {
  const std::wstring& x = a.native();
  const std::wstring& y = b.native();
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}
#else
fs::path without_long_prefix(const fs::path& path) { return path; }
bool same_element(const fs::path& a, const fs::path& b) { return a == b; }
#endif

bool within_any(const fs::path& path, const Grants::PathList& roots) {
  return roots.texts.contains(path.native()) ||
         std::ranges::any_of(roots.paths,
                             [&](const fs::path& root) { return is_within(path, root); });
}

void add(Grants::PathList& list, const fs::path& path) {
  fs::path resolved = resolved_path(path);
  if (resolved.empty()) return;
  if (list.texts.insert(resolved.native()).second) list.paths.push_back(std::move(resolved));
}

}  // namespace

fs::path resolved_path(const fs::path& path) {
  const fs::path plain = without_long_prefix(path);
  if (plain.empty() || !plain.is_absolute()) return {};
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(plain, error);
  if (error) return {};
  resolved = without_long_prefix(resolved).lexically_normal();
  // A trailing separator would be an empty last element and fail the
  // element-by-element comparison for a root given as "C:\out\".
  if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

bool is_within(const fs::path& path, const fs::path& root) {
  if (path.empty() || root.empty()) return false;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || !same_element(*p, *r)) return false;
  }
  // No element may climb back out ("/root/a/../../etc" never gets here
  // resolved, but a path given unresolved must not pass either).
  return std::none_of(p, path.end(), [](const fs::path& e) { return e == ".."; });
}

void Grants::allow_read(const fs::path& path) {
  std::lock_guard lock(mutex_);
  add(readable_, path);
}

void Grants::allow_write(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  add(writable_, folder);
}

void Grants::deny(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  add(denied_, folder);
}

bool Grants::may_read(const fs::path& file) const {
  if (!is_picture(file)) return false;
  const fs::path resolved = resolved_path(file);
  // The link's target must be a picture too: a picked "a.jpg" that leads to
  // a key file is not a picture.
  if (resolved.empty() || !is_picture(resolved)) return false;
  std::lock_guard lock(mutex_);
  if (within_any(resolved, denied_)) return false;
  return within_any(resolved, readable_) || within_any(resolved, writable_);
}

bool Grants::may_open(const fs::path& target) const {
  const fs::path resolved = resolved_path(target);
  if (resolved.empty()) return false;
  std::lock_guard lock(mutex_);
  if (within_any(resolved, denied_)) return false;
  return within_any(resolved, readable_) || within_any(resolved, writable_);
}

bool Grants::may_write(const fs::path& target) const {
  const fs::path resolved = resolved_path(target);
  if (resolved.empty()) return false;
  std::lock_guard lock(mutex_);
  if (within_any(resolved, denied_)) return false;
  return within_any(resolved, writable_);
}

}  // namespace quillo::host
