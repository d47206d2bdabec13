/*
 * Answers the page's requests from inside the process and builds the web context that sends them
 * here. make_page_context() stores the content security policy, chooses where web storage goes and
 * registers both handlers. serve_page() looks the path up among the embedded files, while
 * serve_asset() opens a local file; both pass a stream, its length and headers to respond(), or
 * end the request through finish_with_error().
 */
#include "shell/page_schemes.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "host/desktop.h"
#include "host/page_response.h"
#include "page/page.h"
#include "platform/paths.h"
#include "quillo/build_config.h"

namespace quillo::shell {

namespace {

constexpr const char* kPageScheme = "quillo";
constexpr const char* kAssetScheme = "quillo-asset";

constexpr std::string_view kAssetMissing = "파일을 읽을 수 없습니다: ";

// Shared state between make_page_context() and serve_page(), whose registration passes no user
// data. There is one value for the process, so a second context would change the policy of the
// first as well.
std::string& page_csp() {
  static std::string csp;
  return csp;
}

// GLib does not copy the data: the GBytes owns the heap string and deletes it when its last
// reference goes. The stream keeps such a reference, so the local one can be dropped. The caller
// must unref the stream.
GInputStream* memory_stream(std::string bytes) {
  auto* copy = new std::string(std::move(bytes));
  GBytes* data = g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  return stream;
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The caller keeps its own reference to the stream. A type such as "text/css; charset=utf-8" is
// cut to "text/css" for WebKit; without a semicolon find() gives npos and the whole string is
// kept.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
             const std::string& content_type, const std::vector<host::Header>& headers) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  // WebKit wants the bare type here; with parameters it refuses style sheets.
  const std::string mime = content_type.substr(0, content_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers given here replace the type set above, so it goes in again.
  soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  // Takes ownership of soup_headers, so only the response is released below.
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A malformed escape decodes to null, and the path then falls back to "/", as it does when there
  // is none.
  gchar* decoded = g_uri_unescape_string(raw_path != nullptr ? raw_path : "/", nullptr);
  const std::string path = decoded != nullptr ? decoded : "/";
  g_free(decoded);
  const page::EmbeddedFile* file = page::find_file(page::embedded_files(), path);
  if (file == nullptr) return finish_with_error(request, "page missing: " + path);
  auto bytes = host::page_file_bytes(*file);
  if (!bytes) return finish_with_error(request, bytes.error());
  // Read before the bytes are moved into the stream.
  const gint64 length = static_cast<gint64>(bytes->size());
  GInputStream* stream = memory_stream(std::move(*bytes));
  respond(request, stream, length, std::string(file->content_type),
          host::page_file_headers(*file, page_csp()));
  g_object_unref(stream);
}

// Any local file, as the page shows photos from wherever the user keeps
// them; never as a document that could run script.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const auto path = host::asset_path(raw_path != nullptr ? raw_path : "");
  if (!path) return finish_with_error(request, std::string(kAssetMissing));
  const std::filesystem::path file = platform::path_from_utf8(*path);
  GFile* gfile = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(gfile, nullptr, &error);
  // -1 means an unknown length to WebKit; it stays so when the size query fails, and the file is
  // still served.
  gint64 length = -1;
  if (stream != nullptr) {
    GFileInfo* info =
        g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr);
    if (info != nullptr) {
      length = g_file_info_get_size(info);
      g_object_unref(info);
    }
  }
  g_object_unref(gfile);
  if (stream == nullptr) {
    const std::string message = std::string(kAssetMissing) + (error ? error->message : *path);
    if (error != nullptr) g_error_free(error);
    return finish_with_error(request, message);
  }
  std::vector<host::Header> headers = host::local_file_headers();
  // The page and its pictures differ in scheme and so in origin; this entry lets the page read
  // them in CORS requests.
  headers.emplace_back("Access-Control-Allow-Origin", kPageOrigin);
  respond(request, G_INPUT_STREAM(stream), length,
          std::string(page::content_type_for(file.string())), headers);
  g_object_unref(stream);
}

}  // namespace

WebKitWebContext* make_page_context(std::string csp) {
  page_csp() = std::move(csp);
  // With no per-user folder the page's storage lives only as long as the
  // window: a shared or relative folder would hand it to other users.
  const std::filesystem::path usage = platform::usage_folder();
  const char* cache_home = g_get_user_cache_dir();
  WebKitWebsiteDataManager* manager = nullptr;
  // If either folder is unusable, both data and cache stay in memory. A relative cache path such
  // as "cache" fails the leading slash test.
  if (usage.empty() || cache_home == nullptr || *cache_home != '/') {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::filesystem::path data = usage / "webview";
    const std::filesystem::path cache = std::filesystem::path(cache_home) / build::kAppIdentifier;
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  // Otherwise pictures could count as mixed content inside the secure page.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  // Fonts are fetched in CORS mode even from the page's own origin.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  return context;
}

}  // namespace quillo::shell
