/*
 * Connects the program to the desktop through GLib and GIO, and restarts it in place. Paths become
 * file URIs before they are handed to another program, and dropped or requested URIs are turned
 * back into paths. For a restart, remember_command_line has to run early and store the arguments
 * and program path, which relaunch copies under the same mutex before it replaces the process
 * image. Failures come back as text, not exceptions, in the opening calls and the relaunch.
 */
#include "host/desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/paths.h"
#include "platform/process.h"

namespace quillo::host {

namespace {

constexpr std::string_view kOpenFailed = "열지 못했습니다: ";

std::mutex command_line_mutex;
std::vector<std::string> command_line;
std::filesystem::path program_file;

// Nothing this process has open may outlive it into the new one: an
// inherited listening socket would keep the browser mode's port taken and
// its open requests hanging.
void close_on_exec_all() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, the three standard streams, which the new program
    // keeps using, and the descriptor of this listing, which closedir ends.
    if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    // Marked and not closed: if the exec fails, this process goes on with its files and sockets
    // still open.
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(folder);
}

// Takes ownership of the error and frees it, so the caller must not touch it afterwards. Null is
// accepted.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

std::expected<void, std::string> launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return std::unexpected(std::string(kOpenFailed) + take_error(error));
  }
  return {};
}

std::expected<std::string, std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  const std::string native = platform::path_from_utf8(path).string();
  // GLib refuses a relative path here, so callers need to pass an absolute one. The returned
  // string belongs to this function and is copied before it is freed.
  gchar* uri = g_filename_to_uri(native.c_str(), nullptr, &error);
  if (uri == nullptr) return std::unexpected(std::string(kOpenFailed) + take_error(error));
  std::string text = uri;
  g_free(uri);
  return text;
}

}  // namespace

std::expected<void, std::string> DesktopOpener::open_url(const std::string& url) {
  // Checked again here: this is the last stop before another program.
  if (!is_web_address(url)) return std::unexpected(std::string(kOpenFailed) + url);
  return launch_uri(url);
}

std::expected<void, std::string> DesktopOpener::open_in_browser(const std::filesystem::path& page) {
  auto uri = file_uri(page.string());
  if (!uri) return std::unexpected(uri.error());
  // Asks for the program that handles http, because a file address alone would go to whatever is
  // set for the page's file type, which may be an editor.
  GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http");
  if (browser == nullptr) return launch_uri(*uri);
  // A list of one node on the stack; the launch call only reads it, so there is nothing to free.
  GList uris{const_cast<char*>(uri->c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const bool launched = g_app_info_launch_uris(browser, &uris, nullptr, &error);
  g_object_unref(browser);
  if (!launched) return std::unexpected(std::string(kOpenFailed) + take_error(error));
  return {};
}

std::expected<void, std::string> DesktopOpener::open_path(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  return launch_uri(*uri);
}

std::expected<void, std::string> DesktopOpener::reveal(const std::string& path) {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const gchar* items[] = {uri->c_str(), nullptr};
    // Waits at most 5000 ms for the file manager, so a silent one delays the fallback but does not
    // block it. The call takes over the floating argument variant, while the reply has to be
    // released here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Holds the failure of either the connection or the call, never both, since no call is made
  // without a bus. It is dropped because the fallback reports its own result.
  if (error != nullptr) g_error_free(error);
  // No file manager answers on the bus: open the folder instead.
  const std::filesystem::path folder = platform::path_from_utf8(path).parent_path();
  return open_path(platform::path_to_utf8(folder));
}

void remember_command_line(int argc, char** argv) {
  std::lock_guard lock(command_line_mutex);
  command_line.assign(argv, argv + argc);
  // Taken now: once an update has replaced the file, /proc/self/exe names
  // the old, deleted program, and starting that again would undo the update.
  program_file = platform::own_executable();
}

std::expected<void, std::string> relaunch() {
  std::vector<std::string> arguments;
  std::filesystem::path program;
  {
    std::lock_guard lock(command_line_mutex);
    arguments = command_line;
    program = program_file;
  }
  // Both fallbacks serve a relaunch without a remembered command line: the new program still needs
  // a first argument, and /proc/self/exe names the running one.
  if (arguments.empty()) arguments.push_back("quillo-thumbnail");
  if (program.empty()) program = "/proc/self/exe";
  std::vector<char*> argv;
  // The pointers lead into the strings of the local copy, which must stay unchanged until the
  // exec. The list has to end with a null pointer.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The exec discards this process's memory, and with it any output still buffered in stdio.
  std::fflush(nullptr);
  close_on_exec_all();
  ::execv(program.c_str(), argv.data());
  // Reached only when the exec failed, since a successful one does not return.
  return std::unexpected(std::string(std::strerror(errno)));
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  const std::string text(uri_list);
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* host = nullptr;
    gchar* filename = g_filename_from_uri(*uri, &host, nullptr);
    const bool remote = host != nullptr && std::strcmp(host, "localhost") != 0;
    g_free(host);
    if (filename == nullptr || remote) {
      g_free(filename);
      continue;
    }
    paths.push_back(platform::path_to_utf8(std::filesystem::path(filename)));
    g_free(filename);
  }
  g_strfreev(uris);
  return paths;
}

std::optional<std::string> asset_path(std::string_view uri_path) {
  const std::string text(uri_path);
  // Gives null for a malformed escape or an escaped zero byte. "/home/a%20b.png" becomes "/home/a
  // b.png".
  gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  if (decoded == nullptr) return std::nullopt;
  std::string path = decoded;
  g_free(decoded);
  // Tested after decoding, so a leading slash written as %2F counts as well; a relative path gives
  // nothing.
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

}  // namespace quillo::host
