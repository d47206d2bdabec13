/*
 * Looks up files in the table of embedded pages, unpacks them and supplies the content type and
 * security policy to send with them. Lookups return pointers into the caller's table and copy
 * nothing; the bytes stay compressed until decompress() is called. Nothing here keeps state
 * between calls.
 */
#include "page/page.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace quillo::page {

namespace {

const EmbeddedFile* find_exact(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const EmbeddedFile& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// Looks only at the last path segment: "/a.b/file" has no extension, as its dot lies before the
// last slash. "x.tar.gz" gives "gz"; a trailing dot gives an empty result.
std::string_view extension_of(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Folds only `a`, so `b` must already be lower case: ("JPG", "jpg") matches, ("jpg", "JPG") does
// not.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path) {
  std::string wanted(path);
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  if (const EmbeddedFile* file = find_exact(files, wanted)) return file;
  if (const EmbeddedFile* file = find_exact(files, wanted + ".html")) return file;
  // Dropping the slashes keeps the joined path free of doubled ones: "/about/" becomes
  // "/about/index.html", and "/" becomes empty and then "/index.html".
  std::string folder = wanted;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (const EmbeddedFile* file = find_exact(files, folder + "/index.html")) return file;
  return find_exact(files, "/index.html");
}

std::string_view content_type_for(std::string_view path) {
  // Keep the count equal to the rows. A spare slot would hold an empty name, which matches a path
  // without an extension and returns an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"woff2", "font/woff2"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"json", "application/json"},
      {"ico", "image/x-icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
  }};
  const std::string_view extension = extension_of(path);
  for (const auto& [name, type] : kTypes) {
    if (iequals(extension, name)) return type;
  }
  return "application/octet-stream";
}

bool is_html(const EmbeddedFile& file) { return file.content_type.starts_with("text/html"); }

// The buffer has exactly the recorded size, so data that expands further makes the decoder fail.
// Data that expands to less, say 90 bytes where 100 were recorded, is caught by comparing the
// sizes.
std::expected<std::string, std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.original_size, '\0');
  std::size_t out_size = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      file.size, file.data, &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.original_size) {
    return std::unexpected("embedded page file " + std::string(file.path) + " is damaged");
  }
  return out;
}

// Each source is inserted as written, so it must be one plain source expression; a ';' inside it
// would begin a new directive. Empty entries are skipped.
std::string content_security_policy(std::span<const std::string_view> extra_image_sources) {
  std::string image_sources = "'self'";
  for (std::string_view source : extra_image_sources) {
    if (source.empty()) continue;
    image_sources += ' ';
    image_sources += source;
  }
  // default-src does not cover frame-ancestors, so that one has to be spelled out.
  return "default-src 'self'; img-src " + image_sources +
         "; font-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'; "
         "connect-src 'self'; frame-ancestors 'none'";
}

}  // namespace quillo::page
