#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace quillo::cli {

// Each adds one sub-command; its callback sets exit_code.
void add_call_command(CLI::App& app, int& exit_code);
void add_animate_command(CLI::App& app, int& exit_code);
void add_info_command(CLI::App& app, int& exit_code);
void add_export_command(CLI::App& app, int& exit_code);

struct ServeSettings {
  int port = 0;
  bool no_open = false;
  std::string dialog_script;
};

#if QUILLO_HAS_PAGE
void add_serve_command(CLI::App& app, ServeSettings& settings, int& exit_code, int argc,
                       char** argv);
int run_serve(const ServeSettings& settings, int argc, char** argv);
#endif

}  // namespace quillo::cli
