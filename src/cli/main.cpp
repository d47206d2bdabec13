// Entry point. Without a sub-command the program opens its window, or, on
// a machine without a display, serves the page to a browser. Sub-commands
// share the core with both, so a scripted run does exactly what the page
// would do.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/subcommands.h"
#include "platform/large_memory.h"
#include "quillo/build_config.h"
#if QUILLO_HAS_PAGE
#include "shell/shell.h"
#endif

int main(int argc, char** argv) {
  quillo::platform::keep_freed_blocks_for_reuse();
  CLI::App app{quillo::build::kDescription, quillo::build::kPackageName};
  app.set_version_flag("--version", quillo::build::kVersion);
  app.require_subcommand(0, 1);

  int exit_code = 0;
  quillo::cli::add_call_command(app, exit_code);
  quillo::cli::add_animate_command(app, exit_code);
  quillo::cli::add_info_command(app, exit_code);
  quillo::cli::add_export_command(app, exit_code);
#if QUILLO_HAS_PAGE
  quillo::cli::ServeSettings serve_settings;
  quillo::cli::add_serve_command(app, serve_settings, exit_code, argc, argv);
  std::string smoke_screenshot;
  // For the test run only: check the window, save a screenshot, exit.
  app.add_option("--smoke-test", smoke_screenshot)->group("");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and --version end well; every other parse error is bad usage,
    // whatever number the parser gives its kind of error.
    return app.exit(e) == 0 ? 0 : quillo::cli::kExitBadUsage;
  }
  if (!app.get_subcommands().empty()) return exit_code;
#if QUILLO_HAS_PAGE
  if (quillo::shell::display_available()) {
    quillo::shell::WindowOptions options;
    if (!smoke_screenshot.empty()) options.smoke_screenshot = smoke_screenshot;
    return quillo::shell::run_window(argc, argv, options);
  }
  std::fprintf(stderr, "No display found: serving the page to a browser instead.\n");
  return quillo::cli::run_serve(serve_settings, argc, argv);
#else
  std::fputs(app.help().c_str(), stdout);
  return exit_code;
#endif
}
