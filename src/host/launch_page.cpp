/*
 * Writes a small HTML page that forwards the browser to an address, and deletes it when the owning
 * object goes. Writing picks a folder, clears any old file of the same name, creates the page and
 * hands back an object holding its path. That object must live until the browser has read the
 * page.
 */
#include "host/launch_page.h"

#include <cstdlib>

#include "platform/paths.h"

namespace quillo::host {

namespace {

// An unset, relative or missing runtime folder falls back to the usage folder.
std::filesystem::path private_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime != nullptr && *runtime == '/' && std::filesystem::is_directory(runtime, error)) {
    return runtime;
  }
  return platform::usage_folder();
}

}  // namespace

std::expected<LaunchPage, std::string> LaunchPage::write(const std::string& address) {
  const std::filesystem::path folder = private_folder();
  if (folder.empty()) return std::unexpected(std::string("no private folder for the launch page"));
  if (auto made = platform::make_private_folder(folder); !made) {
    return std::unexpected(platform::path_to_utf8(folder) + ": " + made.error());
  }
  const std::filesystem::path path =
      folder / ("quillo-thumbnail-serve-" + std::to_string(platform::process_id()) + ".html");
  // A file left by an earlier process with the same id would stand in the way of the new one.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  // The address is ours (digits, hexadecimal and the fragment's "&", which
  // an attribute writes as "&amp;").
  std::string attribute;
  for (const char c : address) attribute += c == '&' ? std::string("&amp;") : std::string(1, c);
  const std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + attribute + "\"><title>퀼로썸네일</title>"
      "</head><body><a href=\"" + attribute + "\">퀼로썸네일 열기</a></body></html>\n";
  // Private from the first byte; a link planted under the name is refused.
  if (auto made = platform::create_new_file(path, html, true); !made) {
    return std::unexpected(platform::path_to_utf8(path) + ": " + made.error());
  }
  // The move into the result empties the temporary's path, so its destructor does not delete the
  // new page.
  return LaunchPage(path);
}

LaunchPage::~LaunchPage() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

}  // namespace quillo::host
