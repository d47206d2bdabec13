#pragma once
#include <functional>

namespace quillo::service {

// Fire-and-forget work (network reports, the banner list) that nothing may
// wait for: a slow server must never hold up a command or the window, nor
// the program's exit. Tasks run on a few long-lived worker threads.
void run_in_background(std::function<void()> task);

}  // namespace quillo::service
