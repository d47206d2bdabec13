/*
 * Gives tests on systems with fork() the id of a process that has already ended, and sets a
 * folder's write time.
 */
#include "test_env.h"

#include <sys/wait.h>
#include <unistd.h>

namespace quillo::testing {

std::uint64_t ended_process_id() {
  const pid_t child = ::fork();
  // _exit() skips the exit handlers and buffered output inherited from the parent.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<std::uint64_t>(child);
}

void set_folder_time(const std::filesystem::path& folder, std::filesystem::file_time_type time) {
  std::filesystem::last_write_time(folder, time);
}

}  // namespace quillo::testing
