#include "thumbs/memory_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quillo::thumbs {
namespace {

// Claims of mixed sizes from many threads: what is held at once never
// passes the budget, unless one claim over the whole budget is held alone.
TEST(MemoryGate, HoldsClaimsWithinTheBudget) {
  MemoryGate gate(100);
  std::atomic<std::uint64_t> most{0};
  std::atomic<bool> over_alone_broken{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const std::uint64_t bytes = (t == 0 && round % 10 == 0) ? 150 : 20 + 10 * (t % 4);
        const GatePass pass(gate, bytes);
        const std::uint64_t held = gate.held();
        if (bytes > 100 && held != bytes) over_alone_broken = true;
        std::uint64_t seen = most.load();
        while (bytes <= 100 && held > seen && !most.compare_exchange_weak(seen, held)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(most.load(), 100u);
  EXPECT_GT(most.load(), 40u) << "claims that fit together should overlap";
  EXPECT_FALSE(over_alone_broken.load());
  EXPECT_EQ(gate.held(), 0u);
}

}  // namespace
}  // namespace quillo::thumbs
