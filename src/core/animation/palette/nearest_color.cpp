/*
 * Answers nearest-colour queries with a k-d tree built once from a copy of the palette. Points are
 * reordered in place, so each carries its palette index and a leaf is just a range of points. A
 * query descends to the near side first, then visits the far side only if the best distance so far
 * reaches across the split. The hinted overload first tries a precomputed reach and may skip the
 * tree altogether.
 */
#include "animation/palette/nearest_color.h"

#include <algorithm>
#include <limits>

namespace quillo::animation::palette {

namespace {

constexpr std::uint32_t kLeafSize = 6;

}  // namespace

NearestColor::NearestColor(std::span<const Oklab> palette)
    : palette_(palette.begin(), palette.end()) {
  points_.reserve(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i)
    points_.push_back({{palette[i].L, palette[i].a, palette[i].b}, static_cast<std::uint32_t>(i)});
  nodes_.reserve(palette.size() / 2 + 4);
  if (!points_.empty()) build(0, static_cast<std::uint32_t>(points_.size()));

  const std::size_t n = palette_.size();
  // A lone entry keeps infinity, so with a palette of one any finite query takes its hint at once.
  sure_.assign(n, std::numeric_limits<float>::infinity());
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const float d = oklab_distance2(palette_[i], palette_[j]);
      sure_[i] = std::min(sure_[i], d);
      sure_[j] = std::min(sure_[j], d);
    }
  // (gap / 2)^2, and 0.1 % less.
  for (float& r : sure_) r *= 0.25f * 0.999f;
}

// Children are appended to nodes_ while this call runs, which may move the vector. The node is
// therefore addressed by id and its split fields are filled in only after both recursive calls. A
// leaf keeps left = -1, which search tests for.
std::int32_t NearestColor::build(std::uint32_t begin, std::uint32_t end) {
  const auto id = static_cast<std::int32_t>(nodes_.size());
  nodes_.push_back({begin, end});
  if (end - begin <= kLeafSize) return id;
  std::array<float, 3> lo = points_[begin].c, hi = points_[begin].c;
  for (std::uint32_t i = begin + 1; i < end; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], points_[i].c[k]);
      hi[k] = std::max(hi[k], points_[i].c[k]);
    }
  std::uint8_t axis = 0;
  for (std::uint8_t k = 1; k < 3; ++k)
    if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
  const std::uint32_t mid = begin + (end - begin) / 2;
  // Puts the median in place: coordinates left of mid are at most the split value and the rest at
  // least that. Seven points give ranges of 3 and 4, both leaves. Breaking ties by index makes the
  // order total.
  std::nth_element(points_.begin() + begin, points_.begin() + mid, points_.begin() + end,
                   [axis](const Point& x, const Point& y) {
                     return x.c[axis] < y.c[axis] || (x.c[axis] == y.c[axis] && x.index < y.index);
                   });
  const float split = points_[mid].c[axis];
  const std::int32_t left = build(begin, mid);
  const std::int32_t right = build(mid, end);
  nodes_[id].axis = axis;
  nodes_[id].split = split;
  nodes_[id].left = left;
  nodes_[id].right = right;
  return id;
}

void NearestColor::search(std::int32_t id, const std::array<float, 3>& q, float& best_d,
                          std::uint32_t& best_i) const {
  const Node& node = nodes_[id];
  if (node.left < 0) {
    for (std::uint32_t i = node.begin; i < node.end; ++i) {
      const Point& p = points_[i];
      const float d0 = q[0] - p.c[0], d1 = q[1] - p.c[1], d2 = q[2] - p.c[2];
      const float d = d0 * d0 + d1 * d1 + d2 * d2;
      if (d < best_d || (d == best_d && p.index < best_i)) {
        best_d = d;
        best_i = p.index;
      }
    }
    return;
  }
  // The squared distance to the split plane is a lower bound for every point on the other side.
  // With diff = 0.3 and best_d = 0.04 the far side is skipped, as 0.09 is more.
  const float diff = q[node.axis] - node.split;
  const std::int32_t near = diff < 0 ? node.left : node.right;
  const std::int32_t far = diff < 0 ? node.right : node.left;
  search(near, q, best_d, best_i);
  // <= keeps equally distant entries in play so the lowest index wins ties.
  if (diff * diff <= best_d) search(far, q, best_d, best_i);
}

std::uint32_t NearestColor::nearest(const Oklab& query) const {
  float best_d = std::numeric_limits<float>::infinity();
  std::uint32_t best_i = 0;
  if (!nodes_.empty()) search(0, {query.L, query.a, query.b}, best_d, best_i);
  return best_i;
}

std::uint32_t NearestColor::nearest(const Oklab& query, std::uint32_t hint) const {
  // Also catches an empty palette, where no hint is valid and the answer is 0.
  if (hint >= palette_.size()) return nearest(query);
  float best_d = oklab_distance2(query, palette_[hint]);
  // Neighbouring pixels and last round's owners are mostly well inside
  // their entry's reach, and then the tree has nothing to add.
  if (best_d < sure_[hint]) return hint;
  // Starting from the hint's distance prunes far branches early; on an equal distance only a lower
  // index replaces the hint.
  std::uint32_t best_i = hint;
  search(0, {query.L, query.a, query.b}, best_d, best_i);
  return best_i;
}

std::uint32_t nearest_linear(std::span<const Oklab> palette, const Oklab& query) {
  float best_d = std::numeric_limits<float>::infinity();
  std::uint32_t best_i = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const float d0 = query.L - palette[i].L, d1 = query.a - palette[i].a,
                d2 = query.b - palette[i].b;
    const float d = d0 * d0 + d1 * d1 + d2 * d2;
    // The strict comparison keeps the lowest index among equals. An empty palette yields 0.
    if (d < best_d) {
      best_d = d;
      best_i = static_cast<std::uint32_t>(i);
    }
  }
  return best_i;
}

}  // namespace quillo::animation::palette
