// Entry point. Sub-commands share the core with the window and serve mode,
// so a scripted run does exactly what the page would do.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/subcommands.h"
#include "quillo/build_config.h"

int main(int argc, char** argv) {
  CLI::App app{quillo::build::kDescription, quillo::build::kPackageName};
  app.set_version_flag("--version", quillo::build::kVersion);
  app.require_subcommand(0, 1);

  int exit_code = 0;
  quillo::cli::add_call_command(app, exit_code);
  quillo::cli::add_info_command(app, exit_code);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
  }
  return exit_code;
}
