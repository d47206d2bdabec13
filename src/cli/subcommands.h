#pragma once
#include <CLI/CLI.hpp>
#include <string>

namespace quillo::cli {

// What `export` and `animate` end with; a failed parse of the command line
// is bad usage too.
inline constexpr int kExitAllSaved = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitBadUsage = 2;
inline constexpr const char* kExitCodesHelp =
    "Exit codes: 0 all saved, 1 some failed, 2 bad usage, 130 cancelled by Ctrl+C.\n"
    "종료 코드: 0 모두 저장, 1 일부 실패, 2 잘못된 사용, 130 Ctrl+C로 취소.";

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
