/*
 * Turns done/total events into progress text. emit ignores events of other names, formats the
 * counts, then under the mutex either writes a plain line or redraws the bar. The start time taken
 * at construction feeds the rate and the time left, and line_open_ tells the destructor whether a
 * newline is still owed.
 */
#include "cli/progress_printer.h"

#include <unistd.h>

namespace quillo::cli {

namespace {

constexpr std::size_t kBarWidth = 30;
// Redrawing more often than this only makes the terminal the bottleneck.
constexpr std::chrono::milliseconds kRedrawEvery{100};

// Rounds to the nearest second and pads only the seconds: 65.2 gives "1:05", 89.6 gives "1:30".
std::string clock_text(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  const long minutes = total / 60;
  const long rest = total % 60;
  return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

ProgressPrinter::ProgressPrinter(std::string_view event, std::string label)
    : ProgressPrinter(event, std::move(label), stderr, ::isatty(::fileno(stderr)) == 1) {}

ProgressPrinter::ProgressPrinter(std::string_view event, std::string label, std::FILE* out,
                                 bool terminal)
    : event_(event), label_(std::move(label)), out_(out), terminal_(terminal), start_(Clock::now()) {}

ProgressPrinter::~ProgressPrinter() {
  if (line_open_) std::fputc('\n', out_);
}

bool ProgressPrinter::emit(std::string_view event, const bridge::Json& payload) {
  if (event != event_) return true;
  const auto done = payload.value("done", std::uint64_t{0});
  const auto total = payload.value("total", std::uint64_t{0});
  const std::string count = std::to_string(done) + "/" + std::to_string(total);
  const std::string head = label_.empty() ? "" : label_ + " ";
  std::lock_guard lock(mutex_);
  if (!terminal_) {
    std::fprintf(out_, "%s%s\n", head.c_str(), count.c_str());
    return true;
  }
  const auto now = Clock::now();
  // The throttle skips intermediate updates only; one with done equal to total is drawn however
  // soon it comes, so the bar reaches its end.
  if (done < total && now - last_draw_ < kRedrawEvery) return true;
  last_draw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  // A total of zero counts as complete, which also avoids dividing by it. Otherwise the share
  // rounds down: 15 of 60 fills 30 * 15 / 60 = 7 cells.
  const std::size_t filled =
      total == 0 || done >= total ? kBarWidth : static_cast<std::size_t>(kBarWidth * done / total);
  std::string line = "\r" + head + "[" + std::string(filled, '#') +
                     std::string(kBarWidth - filled, '.') + "] " + count;
  char rate_text[32];
  std::snprintf(rate_text, sizeof rate_text, "  %.1f/s", rate);
  line += rate_text;
  if (rate > 0 && done < total) {
    line += "  남은 시간 " + clock_text(static_cast<double>(total - done) / rate);
  }
  // Erases to the end of the line, since a shorter text would otherwise leave the tail of the
  // previous one visible.
  line += "\x1b[K";
  line_open_ = done < total;
  if (!line_open_) line += "\n";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  return true;
}

}  // namespace quillo::cli
