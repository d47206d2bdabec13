/*
 * Gives each packed colour a dense index through a linearly probed table, with colours and counts
 * in parallel vectors. reserve_slots has to run before the first add or find, since an empty table
 * has no slot to probe; after that add enlarges it.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo::animation::palette {

// Distinct colours of a frame with their pixel counts, in order of first
// appearance. Open addressing on the packed 24-bit colour.
struct Histogram {
  std::vector<std::uint32_t> colors;  // 0xRRGGBB
  std::vector<std::uint32_t> counts;
  std::vector<std::uint32_t> slots;  // index + 1 into colors, 0 empty
  std::uint32_t mask = 0;

  static std::uint32_t hash(std::uint32_t key) { return (key * 0x9E3779B1u) >> 7; }

  // The size is a power of two so that mask can stand for a modulo: n = 3000 gives 8192 slots.
  void reserve_slots(std::size_t n) {
    std::size_t cap = 1024;
    while (cap < n * 2) cap <<= 1;
    slots.assign(cap, 0);
    mask = static_cast<std::uint32_t>(cap - 1);
    for (std::uint32_t i = 0; i < colors.size(); ++i) {
      std::uint32_t s = hash(colors[i]) & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = i + 1;
    }
  }

  std::uint32_t add(std::uint32_t key) {
    std::uint32_t s = hash(key) & mask;
    while (true) {
      const std::uint32_t v = slots[s];
      if (v == 0) break;
      if (colors[v - 1] == key) {
        ++counts[v - 1];
        return v - 1;
      }
      s = (s + 1) & mask;
    }
    colors.push_back(key);
    counts.push_back(1);
    slots[s] = static_cast<std::uint32_t>(colors.size());
    // Keeps the table at most half full, so every probe for a new colour meets an empty slot.
    // Passing the slot count doubles it: the 513th colour turns 1024 slots into 2048.
    if (colors.size() * 2 > slots.size()) reserve_slots(slots.size());
    return static_cast<std::uint32_t>(colors.size() - 1);
  }

  // Only for colours already added, because an empty slot is not recognised as the end of the
  // probe.
  std::uint32_t find(std::uint32_t key) const {
    std::uint32_t s = hash(key) & mask;
    while (colors[slots[s] - 1] != key) s = (s + 1) & mask;
    return slots[s] - 1;
  }
};

}  // namespace quillo::animation::palette
