#include "test_env.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quillo::testing {

std::uint64_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint64_t>(child);
}

}  // namespace quillo::testing
