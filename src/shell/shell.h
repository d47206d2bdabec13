#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "host/shell_ops.h"

namespace quillo::shell {

struct WindowOptions {
  // Set by the hidden --smoke-test option: check the window, save a
  // screenshot there and exit with the verdict.
  std::optional<std::filesystem::path> smoke_screenshot;
};

// Opens the window `main` on the embedded page and runs until it is
// closed; returns the process exit code.
int run_window(int argc, char** argv, const WindowOptions& options);

// True when a graphical display can be reached.
bool display_available();

// GTK file dialogs for a program whose main thread is busy elsewhere (the
// browser mode): a GTK loop on a thread of its own shows them. Null when
// GTK cannot start.
std::unique_ptr<host::Dialogs> start_dialog_thread();

}  // namespace quillo::shell
