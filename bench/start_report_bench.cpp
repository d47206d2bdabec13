// How long the start hook's usage report keeps the event thread, with the
// update server answering, refusing, or unreachable. The request itself runs
// on the background pool, so all three should cost only the file work.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "quillo/build_config.h"
#include "service/usage.h"

namespace fs = std::filesystem;

static double median_us(const char* update_url, const fs::path& data, int rounds) {
  ::setenv("QUILLO_UPDATE_URL", update_url, 1);
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    fs::remove(data / quillo::build::kAppIdentifier / "last-ping");  // make a report due
    const auto start = std::chrono::steady_clock::now();
    quillo::service::run_usage_report();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const fs::path data = fs::temp_directory_path() / ("quillo-start-bench-" + std::to_string(::getpid()));
  fs::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const struct {
    const char* what;
    const char* url;
  } cases[] = {
      {"closed loopback port", "http://127.0.0.1:9"},
      {"unroutable address", "https://10.255.255.1"},
      {"unresolvable host", "https://update.invalid"},
  };
  std::printf("run_usage_report() median over %d rounds\n", rounds);
  for (const auto& c : cases) std::printf("  %-22s %8.1f us\n", c.what, median_us(c.url, data, rounds));
  fs::remove_all(data);
  // Reports still in flight are abandoned with the process, as at exit.
  std::fflush(stdout);
  ::_exit(0);
}
