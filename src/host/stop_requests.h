#pragma once

namespace quillo::host {

// Waits for the user or the system to ask this process to stop (Ctrl+C, a
// closed terminal, a termination request). Construct it before starting
// any thread, so that none of them is picked to handle the request.
class StopRequests {
 public:
  StopRequests();
  void wait();
};

}  // namespace quillo::host
