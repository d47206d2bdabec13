#include "cli/cancel_on_interrupt.h"

#include <atomic>
#include <csignal>

#include "bridge/cancel.h"

namespace quillo::cli {

namespace {

std::atomic<bool> interrupted_once{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int signal_number) {
  if (interrupted_once.exchange(true)) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  // Some systems put the default back before calling a handler: the second
  // Ctrl+C must still come here to end the program.
  std::signal(signal_number, on_interrupt);
  bridge::request_cancel();
}

}  // namespace

CancelOnInterrupt::CancelOnInterrupt() {
  interrupted_once = false;
  std::signal(SIGINT, on_interrupt);
}

CancelOnInterrupt::~CancelOnInterrupt() { std::signal(SIGINT, SIG_DFL); }

bool CancelOnInterrupt::interrupted() const { return interrupted_once.load(); }

}  // namespace quillo::cli
