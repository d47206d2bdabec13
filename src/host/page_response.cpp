/*
 * Prepares the bytes and headers for the page's embedded files, and the headers for local
 * pictures. The banner server's origin goes into both the policy and the HTML head, so the page is
 * told of the same server its policy admits images from.
 */
#include "host/page_response.h"

#include "service/server_addresses.h"

namespace quillo::host {

std::string page_policy() {
  const std::string banner = service::banner_origin();
  // The array may hold only views, so `banner` has to outlive the call that builds the policy
  // text.
  const std::string_view image_sources[] = {"quillo-asset:", banner};
  return page::content_security_policy(image_sources);
}

std::string page_html(std::string html) {
  // Only this exact spelling of the tag matches; HTML without it comes back unchanged.
  const std::size_t head = html.find("<head>");
  if (head == std::string::npos) return html;
  std::string origin;
  for (const char c : service::banner_origin()) {
    switch (c) {
      case '&':
        origin += "&amp;";
        break;
      case '<':
        origin += "&lt;";
        break;
      case '>':
        origin += "&gt;";
        break;
      case '"':
        origin += "&quot;";
        break;
      case '\'':
        origin += "&#39;";
        break;
      default:
        origin += c;
    }
  }
  // Six is the length of the tag found above, so the meta element becomes the first thing in the
  // head.
  html.insert(head + 6, "<meta name=\"quillo-banner-origin\" content=\"" + origin + "\">");
  return html;
}

std::expected<std::string, std::string> page_file_bytes(const page::EmbeddedFile& file) {
  auto bytes = page::decompress(file);
  if (bytes && page::is_html(file)) *bytes = page_html(std::move(*bytes));
  return bytes;
}

std::vector<Header> page_file_headers(const page::EmbeddedFile& file, const std::string& policy) {
  std::vector<Header> headers{{"X-Content-Type-Options", "nosniff"}};
  if (page::is_html(file)) {
    headers.insert(headers.end(), {{"Content-Security-Policy", policy},
                                   {"Cache-Control", "no-cache"},
                                   {"X-Frame-Options", "DENY"}});
  }
  return headers;
}

std::vector<Header> local_file_headers() {
  return {{"Content-Security-Policy", "default-src 'none'; sandbox"},
          {"X-Content-Type-Options", "nosniff"}};
}

}  // namespace quillo::host
