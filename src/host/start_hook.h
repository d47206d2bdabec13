#pragma once
#include <string>

namespace quillo::host {

// What every host that shows the page does once it is up: works out the
// window title ("[local] " for a copy that was not installed) and runs the
// daily usage report, which does its file work now and sends in the
// background. Returns the title; a host without a window drops it. Never
// throws and never waits on the network.
std::string run_start_hook();

}  // namespace quillo::host
