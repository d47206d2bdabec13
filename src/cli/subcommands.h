#pragma once
#include <CLI/CLI.hpp>

namespace quillo::cli {

// Each adds one sub-command; its callback sets exit_code.
void add_call_command(CLI::App& app, int& exit_code);
void add_info_command(CLI::App& app, int& exit_code);

}  // namespace quillo::cli
