// The desktop host: one GTK window with the page in a WebKit web view
// (its schemes in page_schemes, file drops in window_drops). Calls arrive
// as script messages. Commands run on the command queue's thread; replies
// and events come back to the GTK thread through one FIFO, so the page sees
// them in the order they were produced.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "bridge/json.h"
#include "host/command_queue.h"
#include "host/desktop.h"
#include "host/page_response.h"
#include "host/route.h"
#include "host/start_hook.h"
#include "host/window_geometry.h"
#include "quillo/build_config.h"
#include "service/update_session.h"
#include "shell/gtk_dialogs.h"
#include "shell/page_mailbox.h"
#include "shell/page_schemes.h"
#include "shell/shell.h"
#include "shell/smoke.h"
#include "shell/window_drops.h"

namespace quillo::shell {

namespace {

using bridge::Json;

constexpr const char* kMessageHandler = "quillo";

struct App {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PageMailbox mailbox;
  std::shared_ptr<WindowEvents> events = std::make_shared<WindowEvents>(mailbox);
  std::unique_ptr<host::CommandQueue> queue;
  std::unique_ptr<GtkDialogs> dialogs;
  host::DesktopOpener opener;
  host::ShellServices services;
  std::string dev_url;
  std::unique_ptr<Smoke> smoke;
};

App* the_app = nullptr;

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

void run_start_hook() {
  const std::string title = host::run_start_hook();
  if (the_app->window != nullptr) gtk_window_set_title(GTK_WINDOW(the_app->window), title.c_str());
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

  WebKitWebContext* context = make_page_context(host::page_policy());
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
  watch_file_drops(app.view, app.events);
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
