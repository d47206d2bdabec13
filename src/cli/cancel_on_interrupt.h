#pragma once

namespace quillo::cli {

// While one lives, Ctrl+C asks the running command to stop at its next job
// or frame instead of ending the program, so the command can remove its
// temporary files and say what it saved. A second Ctrl+C ends the program
// at once.
class CancelOnInterrupt {
 public:
  CancelOnInterrupt();
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  // Whether Ctrl+C came while this one was alive.
  bool interrupted() const;
};

// The exit code of a run the user interrupted, as shells expect it.
inline constexpr int kInterruptedExit = 130;

}  // namespace quillo::cli
