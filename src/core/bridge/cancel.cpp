#include "bridge/cancel.h"

#include <atomic>

namespace quillo::bridge {

namespace {

// Counts the requests ever made; a lock-free atomic is what a signal
// handler may touch.
std::atomic<std::uint64_t> requests{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace

CancelCheck::CancelCheck() : start_(requests.load()) {}

bool CancelCheck::requested() const { return requests.load() != start_; }

void request_cancel() { requests.fetch_add(1); }

Reply run_cancel_work(const Args&, EventSink&) {
  request_cancel();
  return Json(nullptr);
}

}  // namespace quillo::bridge
