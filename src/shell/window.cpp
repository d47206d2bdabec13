// The desktop host: one GTK window with the page in a WebKit web view.
// The page is served from memory over quillo://, local pictures over
// quillo-asset://, and calls arrive as script messages. Commands run on
// the command queue's thread; replies and events come back to the GTK
// thread through one FIFO, so the page sees them in the order they were
// produced.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/json.h"
#include "host/command_queue.h"
#include "host/desktop.h"
#include "host/page_response.h"
#include "host/route.h"
#include "host/start_hook.h"
#include "host/window_geometry.h"
#include "page/page.h"
#include "platform/paths.h"
#include "quillo/build_config.h"
#include "service/server_addresses.h"
#include "service/update_session.h"
#include "shell/gtk_dialogs.h"
#include "shell/shell.h"
#include "shell/smoke.h"

namespace quillo::shell {

namespace {

using bridge::Json;

constexpr const char* kPageScheme = "quillo";
constexpr const char* kAssetScheme = "quillo-asset";
constexpr const char* kPageStart = "quillo://app/index.html";
constexpr const char* kPageOrigin = "quillo://app";
constexpr const char* kMessageHandler = "quillo";

constexpr std::string_view kAssetMissing = "파일을 읽을 수 없습니다: ";

// Scripts for the page, run on the GTK thread in the order posted from any
// thread.
class PageMailbox {
 public:
  void attach(WebKitWebView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    view_ = nullptr;
    scripts_.clear();
  }

  void post(std::string script) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (view_ == nullptr) return;
      scripts_.push_back(std::move(script));
      schedule = !scheduled_;
      scheduled_ = true;
    }
    if (schedule) g_main_context_invoke(nullptr, &PageMailbox::drain, this);
  }

 private:
  static gboolean drain(gpointer data) {
    auto* self = static_cast<PageMailbox*>(data);
    std::deque<std::string> scripts;
    WebKitWebView* view;
    {
      std::lock_guard lock(self->mutex_);
      scripts.swap(self->scripts_);
      self->scheduled_ = false;
      view = self->view_;
    }
    if (view == nullptr) return G_SOURCE_REMOVE;
    for (const std::string& script : scripts) {
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  WebKitWebView* view_ = nullptr;
  std::deque<std::string> scripts_;
  bool scheduled_ = false;
};

class WindowEvents final : public bridge::EventSink {
 public:
  explicit WindowEvents(PageMailbox& mailbox) : mailbox_(mailbox) {}
  bool emit(std::string_view event, const Json& payload) override {
    mailbox_.post("window.__quillo && window.__quillo.event(" + bridge::to_wire(Json(event)) +
                  ", " + bridge::to_wire(payload) + ")");
    return true;
  }

 private:
  PageMailbox& mailbox_;
};

// A file drag from another program; drags inside the page stay WebKit's.
struct DropState {
  GdkDragContext* context = nullptr;
  std::vector<std::string> paths;
  bool entered = false;
  bool drop_waiting = false;
  guint leave_source = 0;
  int x = 0;  // last pointer position over the view
  int y = 0;
};

struct App {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PageMailbox mailbox;
  std::shared_ptr<WindowEvents> events = std::make_shared<WindowEvents>(mailbox);
  std::unique_ptr<host::CommandQueue> queue;
  std::unique_ptr<GtkDialogs> dialogs;
  host::DesktopOpener opener;
  host::ShellServices services;
  std::string csp;
  std::string dev_url;
  DropState drop;
  std::unique_ptr<Smoke> smoke;
};

App* the_app = nullptr;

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
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  gchar* decoded = g_uri_unescape_string(raw_path != nullptr ? raw_path : "/", nullptr);
  const std::string path = decoded != nullptr ? decoded : "/";
  g_free(decoded);
  const page::EmbeddedFile* file = page::find_file(page::embedded_files(), path);
  if (file == nullptr) return finish_with_error(request, "page missing: " + path);
  auto bytes = host::page_file_bytes(*file);
  if (!bytes) return finish_with_error(request, bytes.error());
  const gint64 length = static_cast<gint64>(bytes->size());
  GInputStream* stream = memory_stream(std::move(*bytes));
  respond(request, stream, length, std::string(file->content_type),
          host::page_file_headers(*file, the_app->csp));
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
  headers.emplace_back("Access-Control-Allow-Origin", kPageOrigin);
  respond(request, G_INPUT_STREAM(stream), length,
          std::string(page::content_type_for(file.string())), headers);
  g_object_unref(stream);
}

void deliver_reply(const Json& id, const bridge::Reply& reply) {
  if (the_app->smoke && the_app->smoke->owns(id)) {
    the_app->mailbox.post(Smoke::reply_script(reply));
    return;
  }
  const std::string value = reply ? bridge::to_wire(*reply) : bridge::to_wire(Json(reply.error()));
  the_app->mailbox.post("window.__quillo && window.__quillo.reply(" + bridge::to_wire(id) + ", " +
                        (reply ? "true" : "false") + ", " + value + ")");
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto message = host::read_message(text);
  g_free(text);
  // Without an id there is nobody to answer.
  if (!message || !message->envelope.contains("id")) return;
  auto done = [id = std::move(message->envelope["id"])](bridge::Reply reply) {
    deliver_reply(id, reply);
  };
  host::route(std::move(message->call), the_app->services, *the_app->queue, std::move(done));
}

bool allowed_in_view(const std::string& uri) {
  if (uri.starts_with(std::string(kPageOrigin) + "/")) return true;
  const std::string& dev = the_app->dev_url;
  return !dev.empty() && (uri == dev || uri.starts_with(dev + "/"));
}

// The view only ever shows the page: a dropped file or a stray link must
// not replace it. Web addresses the user clicks open in the browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && allowed_in_view(uri)) return FALSE;
  if (webkit_navigation_action_is_user_gesture(action) && host::is_web_address(uri)) {
    (void)the_app->opener.open_url(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void post_drag_event(const char* type, const std::vector<std::string>& paths, int x, int y) {
  the_app->events->emit(
      "drag-drop", Json{{"type", type}, {"paths", paths}, {"position", Json{{"x", x}, {"y", y}}}});
}

bool is_outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

void reset_drop() {
  DropState& drop = the_app->drop;
  if (drop.leave_source != 0) g_source_remove(drop.leave_source);
  drop = DropState{};
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer) {
  DropState& drop = the_app->drop;
  if (drop.context != context) {
    if (!is_outside_file_drag(context)) return FALSE;
    reset_drop();
    drop.context = context;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  if (drop.leave_source != 0) {
    g_source_remove(drop.leave_source);
    drop.leave_source = 0;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  drop.x = x;
  drop.y = y;
  if (drop.entered) post_drag_event("over", {}, x, y);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer) {
  DropState& drop = the_app->drop;
  if (drop.context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (bytes != nullptr && length > 0) {
    drop.paths = host::paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  // GTK gives no position with the data: use the pointer's last one.
  if (!drop.entered) {
    drop.entered = true;
    post_drag_event("enter", drop.paths, drop.x, drop.y);
  }
  if (drop.drop_waiting) {
    post_drag_event("drop", drop.paths, drop.x, drop.y);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset_drop();
  }
}

// GTK sends a leave just before every drop: wait a moment to see which.
void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  DropState& drop = the_app->drop;
  if (drop.context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (drop.leave_source != 0) return;
  drop.leave_source = g_idle_add(
      [](gpointer) -> gboolean {
        the_app->drop.leave_source = 0;
        const bool entered = the_app->drop.entered;
        reset_drop();
        if (entered) post_drag_event("leave", {}, 0, 0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer) {
  DropState& drop = the_app->drop;
  if (drop.context != context) return FALSE;
  if (drop.leave_source != 0) {
    g_source_remove(drop.leave_source);
    drop.leave_source = 0;
  }
  if (drop.entered) {
    post_drag_event("drop", drop.paths, x, y);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset_drop();
  } else {
    drop.x = x;
    drop.y = y;
    drop.drop_waiting = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return TRUE;
}

void run_start_hook() {
  const std::string title = host::run_start_hook();
  if (the_app->window != nullptr) gtk_window_set_title(GTK_WINDOW(the_app->window), title.c_str());
}

WebKitWebContext* make_context() {
  // With no per-user folder the page's storage lives only as long as the
  // window: a shared or relative folder would hand it to other users.
  const std::filesystem::path usage = platform::usage_folder();
  const char* cache_home = g_get_user_cache_dir();
  WebKitWebsiteDataManager* manager = nullptr;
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
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  // Fonts are fetched in CORS mode even from the page's own origin.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  return context;
}

}  // namespace

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

int run_window(int argc, char** argv, const WindowOptions& options) {
  host::remember_command_line(argc, argv);
  g_set_prgname(build::kPackageName);
  g_set_application_name(build::kProductName);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "quillo-thumbnail: cannot open the display\n");
    return 1;
  }
  // Lives as long as the process and is never destroyed: a background
  // command may still answer while the program ends, and WebKit may end the
  // process from a signal handler.
  App& app = *new App();
  the_app = &app;
  app.csp = host::page_policy();
  if (const char* dev = std::getenv("QUILLO_DEV_URL"); dev != nullptr && *dev != '\0') {
    app.dev_url = dev;
    while (!app.dev_url.empty() && app.dev_url.back() == '/') app.dev_url.pop_back();
  }

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(app.window);
  gtk_window_set_title(window, build::kProductName);
  gtk_window_set_default_size(window, host::kWindowWidth, host::kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = host::kWindowMinWidth;
  hints.min_height = host::kWindowMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_icon_name(build::kPackageName);
  gtk_window_set_icon_name(window, build::kPackageName);

  WebKitWebContext* context = make_context();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::quillo", G_CALLBACK(on_script_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(app.view);
  webkit_settings_set_enable_developer_extras(settings, !app.dev_url.empty());
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              options.smoke_screenshot.has_value());
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(app.view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(app.view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(app.view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(app.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));

  app.mailbox.attach(app.view);
  app.queue = std::make_unique<host::CommandQueue>(app.events);
  app.dialogs = std::make_unique<GtkDialogs>(window);
  app.services.dialogs = app.dialogs.get();
  app.services.opener = &app.opener;
  app.services.relaunch = [] { return host::relaunch(); };
  app.services.updates = &service::update_session();
  app.services.events = app.events;
  g_signal_connect(app.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     the_app->mailbox.detach();
                     the_app->window = nullptr;
                     gtk_main_quit();
                   }),
                   nullptr);

  // A polite stop request closes the window the ordinary way.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer) -> gboolean {
          if (the_app->window != nullptr) gtk_widget_destroy(the_app->window);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }

  if (options.smoke_screenshot) {
    app.smoke = std::make_unique<Smoke>(window, app.view, *options.smoke_screenshot);
  }
  webkit_web_view_load_uri(app.view, app.dev_url.empty() ? kPageStart : app.dev_url.c_str());
  gtk_widget_show_all(app.window);
  run_start_hook();
  if (app.smoke) app.smoke->start();

  gtk_main();

  int code = app.smoke ? app.smoke->exit_code() : 0;
  app.mailbox.detach();
  if (!app.queue->idle()) {
    // A long export may still be running: closing the window ends the
    // program now rather than after it.
    std::fflush(stdout);
    std::_Exit(code);
  }
  app.queue.reset();
  return code;
}

}  // namespace quillo::shell
