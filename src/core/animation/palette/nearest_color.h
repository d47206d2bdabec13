#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animation/oklab.h"

namespace quillo::animation::palette {

// Nearest palette entry by Oklab distance through a k-d tree; ties go to the
// lower index, so the answer equals that of a plain linear search.
class NearestColor {
 public:
  explicit NearestColor(std::span<const Oklab> palette);
  std::uint32_t nearest(const Oklab& query) const;
  // The same answer, found faster when `hint` (any valid index, say the
  // previous pixel's colour) is already close: it bounds the search.
  std::uint32_t nearest(const Oklab& query, std::uint32_t hint) const;

 private:
  struct Point {
    std::array<float, 3> c;
    std::uint32_t index;
  };
  struct Node {
    std::uint32_t begin, end;  // points of a leaf
    std::int32_t left = -1, right = -1;
    std::uint8_t axis = 0;
    float split = 0;
  };
  std::int32_t build(std::uint32_t begin, std::uint32_t end);
  void search(std::int32_t node, const std::array<float, 3>& q, float& best_d,
              std::uint32_t& best_i) const;

  std::vector<Point> points_;
  std::vector<Oklab> palette_;
  std::vector<Node> nodes_;
  // Per entry, a squared distance within which a query surely has that
  // entry as its nearest: under half the way to the entry's closest other
  // entry (by the triangle inequality no other can then be as close), less
  // a margin far wider than float rounding, so it never changes an answer.
  // 0 for an entry that has a twin.
  std::vector<float> sure_;
};

// Linear search, the reference the tree is measured and checked against.
std::uint32_t nearest_linear(std::span<const Oklab> palette, const Oklab& query);

}  // namespace quillo::animation::palette
