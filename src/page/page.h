#pragma once
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quillo::page {

// One file of the built page, stored Brotli-compressed inside the program.
struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-….js"
  std::string_view content_type;
  const unsigned char* data;
  std::size_t size;           // compressed
  std::size_t original_size;  // as it was in the build folder
};

// The table the build generated from the page's build folder.
std::span<const EmbeddedFile> embedded_files();

// Answers a request path from the table: the exact path, then path +
// ".html", then path + "/index.html", then "/index.html", so every page
// route shows the page. Null only when the table has no index.html.
const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path);

// Content type by file extension; unknown ones are plain bytes.
std::string_view content_type_for(std::string_view path);

bool is_html(const EmbeddedFile& file);

std::expected<std::string, std::string> decompress(const EmbeddedFile& file);

// The page's content security policy. Scripts, styles and fonts only from
// the page itself; images also from the hosts' local-file address and the
// banner server.
std::string content_security_policy(std::span<const std::string_view> extra_image_sources);

}  // namespace quillo::page
