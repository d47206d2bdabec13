/*
 * Picks starting colours by cutting a 3-D grid of colour cells into boxes and averaging each box.
 * The constructor bins every colour and turns the five tables of weights, channel sums and squares
 * into running totals, so the sum over any box takes eight lookups. palette then keeps cutting the
 * box with the largest spread, using those sums to score each plane, until it has enough boxes or
 * none is worth cutting. The tables must be accumulated before any box is measured.
 */
#include "animation/palette/wu_cube.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quillo::animation::palette {

namespace {

// Wu's colour cube: cumulative moments over a cells^3 grid laid on the
// frame's own Oklab range, then repeated cuts of the box with the largest
// variance along the plane that best separates its two halves. Variance and
// means are taken of the sRGB values, the terms the written frame is judged
// in; the grid, and so which colours share a cell, follows Oklab.
class WuCube {
 public:
  // The grid has one extra layer per axis: cells are numbered from 1, and layer 0 stays zero.
  // Lookups at a lower bound of 0 thus need no special case. With 32 cells each table holds 33^3 =
  // 35937 doubles.
  WuCube(std::span<const Oklab> colors, std::span<const Rgb> values,
         std::span<const std::uint32_t> counts, std::uint32_t cells)
      : n_(cells), side_(cells + 1) {
    const std::size_t size = static_cast<std::size_t>(side_) * side_ * side_;
    w_.assign(size, 0);
    m_[0].assign(size, 0);
    m_[1].assign(size, 0);
    m_[2].assign(size, 0);
    q_.assign(size, 0);
    std::array<float, 3> lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::max()};
    std::array<float, 3> hi{std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::lowest()};
    for (const Oklab& c : colors) {
      const std::array<float, 3> v{c.L, c.a, c.b};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
    // An axis on which all colours agree gets scale 0, so everything lands in its cell 1 and no
    // division by zero occurs.
    std::array<float, 3> scale{};
    for (int k = 0; k < 3; ++k)
      scale[k] = hi[k] > lo[k] ? static_cast<float>(n_) / (hi[k] - lo[k]) : 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const Oklab& c = colors[i];
      const std::array<float, 3> v{c.L, c.a, c.b};
      std::array<std::uint32_t, 3> cell{};
      for (int k = 0; k < 3; ++k) {
        const auto t = static_cast<std::uint32_t>((v[k] - lo[k]) * scale[k]);
        // The largest value scales to about n_ and is pulled back into the last cell. With 32
        // cells the lowest value goes to cell 1, and the highest, t = 32, is capped at 31 and goes
        // to cell 32.
        cell[k] = 1 + std::min(t, n_ - 1);
      }
      const std::size_t at = index(cell[0], cell[1], cell[2]);
      const double wgt = counts[i];
      const Rgb& s = values[i];
      w_[at] += wgt;
      m_[0][at] += wgt * s[0];
      m_[1][at] += wgt * s[1];
      m_[2][at] += wgt * s[2];
      // Summed over all three channels, which is enough for spread to get a box's variance without
      // going back to the colours.
      q_[at] += wgt * (static_cast<double>(s[0]) * s[0] + static_cast<double>(s[1]) * s[1] +
                       static_cast<double>(s[2]) * s[2]);
    }
    accumulate();
  }

  // Box means, at most max_boxes of them.
  std::vector<Rgb> palette(std::uint32_t max_boxes) const {
    // Needs max_boxes of at least 1, as the whole grid is stored as box 0.
    std::vector<Box> boxes(max_boxes);
    std::vector<double> variance(max_boxes, 0);
    boxes[0] = {{0, 0, 0}, {n_, n_, n_}};
    std::uint32_t count = 1;
    std::uint32_t next = 0;
    while (count < max_boxes) {
      // On success the box at next shrinks to one half and the other half is written at count. On
      // failure neither box changes and count stays, so the slot is used by the next attempt.
      if (cut(boxes[next], boxes[count])) {
        // A box of one cell has no plane to cut along, so its variance is set to 0 whatever
        // colours it holds.
        variance[next] = cells(boxes[next]) > 1 ? spread(boxes[next]) : 0;
        variance[count] = cells(boxes[count]) > 1 ? spread(boxes[count]) : 0;
        ++count;
      } else {
        // Takes an uncuttable box out of the running; otherwise the same box would be chosen again
        // forever.
        variance[next] = 0;
      }
      next = 0;
      double best = variance[0];
      for (std::uint32_t i = 1; i < count; ++i) {
        if (variance[i] > best) {
          best = variance[i];
          next = i;
        }
      }
      // Ends early when the remaining boxes cannot be improved, so fewer than max_boxes colours
      // may come back.
      if (best <= 0) break;
    }
    std::vector<Rgb> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const double wgt = volume(boxes[i], w_);
      // A box without weight has no mean. This happens when there are no colours, and the result
      // is then empty.
      if (wgt <= 0) continue;
      out.push_back({static_cast<float>(volume(boxes[i], m_[0]) / wgt),
                     static_cast<float>(volume(boxes[i], m_[1]) / wgt),
                     static_cast<float>(volume(boxes[i], m_[2]) / wgt)});
    }
    return out;
  }

 private:
  // Lower bounds exclusive, upper bounds inclusive, in cell units.
  struct Box {
    std::array<std::uint32_t, 3> lo, hi;
  };

  std::size_t index(std::uint32_t x, std::uint32_t y, std::uint32_t z) const {
    return (static_cast<std::size_t>(x) * side_ + y) * side_ + z;
  }

  void accumulate() {
    auto sum_axis = [&](std::vector<double>& m) {
      // Works in place because the loops ascend: the seven neighbours read are already running
      // totals, while the cell itself still holds its own amount. The alternating signs cancel the
      // overlaps between them.
      for (std::uint32_t x = 1; x <= n_; ++x)
        for (std::uint32_t y = 1; y <= n_; ++y)
          for (std::uint32_t z = 1; z <= n_; ++z)
            m[index(x, y, z)] += m[index(x, y, z - 1)] + m[index(x, y - 1, z)] -
                                 m[index(x, y - 1, z - 1)] + m[index(x - 1, y, z)] -
                                 m[index(x - 1, y, z - 1)] - m[index(x - 1, y - 1, z)] +
                                 m[index(x - 1, y - 1, z - 1)];
    };
    sum_axis(w_);
    sum_axis(m_[0]);
    sum_axis(m_[1]);
    sum_axis(m_[2]);
    sum_axis(q_);
  }

  // Inclusion and exclusion over the eight corners. For the whole grid only the first term counts,
  // since the others lie in the zero layer.
  double volume(const Box& b, const std::vector<double>& m) const {
    return m[index(b.hi[0], b.hi[1], b.hi[2])] - m[index(b.hi[0], b.hi[1], b.lo[2])] -
           m[index(b.hi[0], b.lo[1], b.hi[2])] + m[index(b.hi[0], b.lo[1], b.lo[2])] -
           m[index(b.lo[0], b.hi[1], b.hi[2])] + m[index(b.lo[0], b.hi[1], b.lo[2])] +
           m[index(b.lo[0], b.lo[1], b.hi[2])] - m[index(b.lo[0], b.lo[1], b.lo[2])];
  }

  // Sum of m over the part of box b with axis coordinate at most pos.
  double below(const Box& b, int axis, std::uint32_t pos, const std::vector<double>& m) const {
    Box part = b;
    part.hi[axis] = pos;
    return volume(part, m);
  }

  static std::uint32_t cells(const Box& b) {
    return (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]) * (b.hi[2] - b.lo[2]);
  }

  // Weighted sum of squared distances to the box mean.
  double spread(const Box& b) const {
    // Uses sum(w x^2) - (sum(w x))^2 / W. Two pixels of 10 and 20 in one channel give 500 - 900 /
    // 2 = 50, the same as 5^2 + 5^2 around the mean of 15.
    const double wgt = volume(b, w_);
    if (wgt <= 0) return 0;
    const double l = volume(b, m_[0]);
    const double a = volume(b, m_[1]);
    const double c = volume(b, m_[2]);
    return volume(b, q_) - (l * l + a * a + c * c) / wgt;
  }

  // Best cut plane along one axis: the one maximising the summed squared
  // means of both halves (equivalently, the least remaining variance).
  double best_cut(const Box& b, int axis, const std::array<double, 4>& whole,
                  std::uint32_t& cut_at) const {
    double best = 0;
    cut_at = 0;
    bool found = false;
    // The upper bound itself is left out, as cutting there would leave the second half without
    // cells. Planes with all the weight on one side are skipped too, so neither division sees a
    // zero.
    for (std::uint32_t pos = b.lo[axis] + 1; pos < b.hi[axis]; ++pos) {
      const double hw = below(b, axis, pos, w_);
      if (hw <= 0) continue;
      const double ow = whole[3] - hw;
      if (ow <= 0) continue;
      const double h0 = below(b, axis, pos, m_[0]);
      const double h1 = below(b, axis, pos, m_[1]);
      const double h2 = below(b, axis, pos, m_[2]);
      const double o0 = whole[0] - h0;
      const double o1 = whole[1] - h1;
      const double o2 = whole[2] - h2;
      const double score = (h0 * h0 + h1 * h1 + h2 * h2) / hw + (o0 * o0 + o1 * o1 + o2 * o2) / ow;
      // The flag lets a first score of 0 count, as when both halves are black; the comparison
      // alone would reject it. -1 is thus reserved for an axis without a usable plane.
      if (!found || score > best) {
        best = score;
        cut_at = pos;
        found = true;
      }
    }
    return found ? best : -1;
  }

  bool cut(Box& first, Box& second) const {
    const std::array<double, 4> whole{volume(first, m_[0]), volume(first, m_[1]),
                                      volume(first, m_[2]), volume(first, w_)};
    int axis = -1;
    double best = -1;
    std::uint32_t at = 0;
    // Scores of different axes compare directly because they divide up the same box. Equal scores
    // keep the earlier axis.
    for (int k = 0; k < 3; ++k) {
      std::uint32_t pos = 0;
      const double score = best_cut(first, k, whole, pos);
      if (score > best) {
        best = score;
        axis = k;
        at = pos;
      }
    }
    if (axis < 0) return false;
    second = first;
    // Both halves may share the number because lower bounds are exclusive: a range from 0 to 8 cut
    // at 3 becomes cells 1 to 3 and cells 4 to 8.
    first.hi[axis] = at;
    second.lo[axis] = at;
    return true;
  }

  std::uint32_t n_;
  std::uint32_t side_;
  std::vector<double> w_;
  std::array<std::vector<double>, 3> m_;
  std::vector<double> q_;
};

}  // namespace

std::vector<Rgb> wu_palette(std::span<const Oklab> colors, std::span<const Rgb> values,
                            std::span<const std::uint32_t> counts, std::uint32_t cells,
                            std::uint32_t max_colors) {
  return WuCube(colors, values, counts, cells).palette(max_colors);
}

}  // namespace quillo::animation::palette
