// The browser mode: the same page and commands on 127.0.0.1 for a machine
// without a display, or for browser tests.
#if QUILLO_HAS_PAGE
#include <cstdio>
#include <memory>
#include <utility>

#include "cli/subcommands.h"
#include "host/desktop.h"
#include "host/scripted_dialogs.h"
#include "host/start_hook.h"
#include "host/stop_requests.h"
#include "serve/browser_session.h"
#include "shell/shell.h"

namespace quillo::cli {

// Runs the server until a stop is requested, blocking the calling thread. The return value is the
// exit code: 2 for an unreadable dialog script, 1 when the session cannot start, 0 after a normal
// stop.
int run_serve(const ServeSettings& settings, int argc, char** argv) {
  host::remember_command_line(argc, argv);
  host::StopRequests stop_requests;

  std::unique_ptr<host::Dialogs> dialogs;
  // A script takes precedence over real dialogs even where a display exists. With neither, dialogs
  // stays null and the session is given a null pointer.
  if (!settings.dialog_script.empty()) {
    auto scripted = host::ScriptedDialogs::from_file(settings.dialog_script);
    if (!scripted) {
      std::fprintf(stderr, "%s\n", scripted.error().c_str());
      return 2;
    }
    dialogs = std::make_unique<host::ScriptedDialogs>(std::move(*scripted));
  } else if (shell::display_available()) {
    dialogs = shell::start_dialog_thread();
  }

  // services carries raw pointers to dialogs and opener. Both are declared before session, so they
  // are destroyed after it and stay valid for its whole life.
  host::DesktopOpener opener;
  host::ShellServices services;
  services.dialogs = dialogs.get();
  services.opener = &opener;
  services.relaunch = [] { return host::relaunch(); };
  serve::BrowserSession session(settings.port, page::embedded_files(), std::move(services));
  if (auto started = session.start(); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  // The address is for the user who started the program; the browser gets
  // it through a page only that user can read, never on its command line.
  std::printf("%s\n", session.server().address().c_str());
  // Output to a pipe is buffered and this thread is about to block, so without the flush a waiting
  // script might not see the address.
  std::fflush(stdout);
  if (!settings.no_open) {
    // A failed write is passed on in the same result type as a failed open, so one check reports
    // both. Neither ends the run: the printed address can still be used.
    auto written = session.write_launch_page();
    auto opened = written ? opener.open_in_browser(*written)
                          : std::expected<void, std::string>(std::unexpected(written.error()));
    if (!opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
  }
  host::run_start_hook();

  stop_requests.wait();
  session.stop();
  return 0;
}

// The callback keeps references to settings and exit_code, so both must outlive parsing. main
// hands the same settings to run_serve when no sub-command is given.
void add_serve_command(CLI::App& app, ServeSettings& settings, int& exit_code, int argc,
                       char** argv) {
  auto* sub = app.add_subcommand("serve", "Serve the page to a browser on this machine");
  sub->add_option("--port", settings.port, "Port on 127.0.0.1 (default: any free port)")
      ->check(CLI::Range(0, 65535));
  sub->add_flag("--no-open", settings.no_open, "Do not open the browser");
  sub->add_option("--dialog-script", settings.dialog_script,
                  "JSON file of dialog answers, used in order instead of dialogs")
      ->check(CLI::ExistingFile);
  sub->callback(
      [&settings, &exit_code, argc, argv] { exit_code = run_serve(settings, argc, argv); });
}

}  // namespace quillo::cli
#endif
