#include "host/stop_requests.h"

#include <pthread.h>

#include <csignal>

namespace quillo::host {

namespace {

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

StopRequests::StopRequests() {
  // Every thread started from here on inherits the mask and leaves these
  // signals to wait() below.
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void StopRequests::wait() {
  const sigset_t set = stop_signals();
  int received = 0;
  sigwait(&set, &received);
}

}  // namespace quillo::host
