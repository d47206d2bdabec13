#pragma once
// What both page hosts answer for the page's own files and for local
// pictures: the bytes, and the headers that keep them from running where
// they should not. Each host adds only what its transport needs.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page.h"

namespace quillo::host {

using Header = std::pair<std::string, std::string>;

// The page's content security policy: its own files, local pictures, and
// images from the banner server in use (the run-time override included),
// nothing else.
std::string page_policy();

// The page's HTML as the hosts serve it: the banner server in use is named
// in its head, where the page looks for it before its built-in default.
std::string page_html(std::string html);

// One of the page's files, ready to send: decompressed, the HTML with the
// banner server in its head. The error is the decompressor's.
std::expected<std::string, std::string> page_file_bytes(const page::EmbeddedFile& file);

// The headers a page file goes with: the HTML under `policy`, never cached
// (a new build must be picked up at once) and never framed by another
// page; every file never sniffed into another type.
std::vector<Header> page_file_headers(const page::EmbeddedFile& file, const std::string& policy);

// The headers a local picture goes with: never run as a document that
// could script the page's origin, never sniffed.
std::vector<Header> local_file_headers();

}  // namespace quillo::host
