#include "framing/product_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/color/pixel_convert.h"

namespace quillo::framing {

namespace {

// The analysis runs on a grid of at least this many cells along the longer
// side and fewer than twice as many: enough to place the box within a
// fraction of a percent, few enough that a 24-megapixel photo's search (at
// an eighth, 750 pixels wide) takes a few milliseconds beside its decode.
constexpr std::uint32_t kGridCells = 375;
// Border segments per side; a product touching an edge spoils only the
// segments it covers, and the fit leaves those out.
constexpr int kSegmentsPerSide = 8;
// Less than this share of the border agreeing with one smooth colour is a
// scene, not a backdrop.
constexpr double kPlainShare = 0.5;
// A border segment further than this (in 0-255 levels) from the backdrop is
// not backdrop: a product touching the edge, or a scene.
constexpr double kFitLimit = 20.0;
// Beyond this noise (in 0-255 levels) the border is texture, not a backdrop.
constexpr double kMaxNoise = 6.0;
// A darkening down to this share of the backdrop's brightness, with the
// backdrop's own hue, may be a cast shadow rather than the product.
constexpr double kShadowFloor = 0.55;
// A faint edge must change the colour across one cell by this many levels
// at least, and by this many times the backdrop's noise.
constexpr double kFaintStep = 1.5;
constexpr double kFaintNoises = 2.0;
// A step is this much steeper measured across its own cell than measured
// over kWideReach cells either side; a ramp is as steep either way.
constexpr double kStepRatio = 1.6;
constexpr int kWideReach = 4;
// Parts smaller than this share of the largest part are specks of dust.
constexpr double kSpeckShare = 0.08;

struct Grid {
  int w = 0;
  int h = 0;
  std::vector<float> rgb;  // 3 per cell, row by row
  const float* at(int x, int y) const { return &rgb[3 * (static_cast<std::size_t>(y) * w + x)]; }
  float* at(int x, int y) { return &rgb[3 * (static_cast<std::size_t>(y) * w + x)]; }
};

// Mean colour of each f × f block (the last row and column of blocks may be
// partial); transparent pixels count as white, as a backdrop would show.
Grid average_grid(const imaging::Picture& picture, std::uint32_t f) {
  Grid grid;
  grid.w = static_cast<int>((picture.width + f - 1) / f);
  grid.h = static_cast<int>((picture.height + f - 1) / f);
  grid.rgb.assign(static_cast<std::size_t>(grid.w) * grid.h * 3, 0.0f);
  std::vector<float> counts(static_cast<std::size_t>(grid.w) * grid.h, 0.0f);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    imaging::row_to_rgba8(picture, picture.data.data() + y * picture.row_bytes(), picture.width,
                          row.data());
    const int gy = static_cast<int>(y / f);
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = &row[x * 4];
      const float a = p[3] / 255.0f;
      float* cell = grid.at(static_cast<int>(x / f), gy);
      for (int c = 0; c < 3; ++c) cell[c] += p[c] * a + 255.0f * (1.0f - a);
      counts[static_cast<std::size_t>(gy) * grid.w + x / f] += 1.0f;
    }
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    for (int c = 0; c < 3; ++c) grid.rgb[i * 3 + c] /= counts[i];
  }
  return grid;
}

// A 3 × 3 mean takes the edge off JPEG noise before any cell is judged.
Grid smoothed(const Grid& in) {
  Grid across = in;
  Grid out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const int l = std::max(x - 1, 0), r = std::min(x + 1, in.w - 1);
      for (int c = 0; c < 3; ++c) {
        across.at(x, y)[c] = (in.at(l, y)[c] + in.at(x, y)[c] + in.at(r, y)[c]) / 3.0f;
      }
    }
  }
  for (int y = 0; y < in.h; ++y) {
    const int t = std::max(y - 1, 0), b = std::min(y + 1, in.h - 1);
    for (int x = 0; x < in.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        out.at(x, y)[c] = (across.at(x, t)[c] + across.at(x, y)[c] + across.at(x, b)[c]) / 3.0f;
      }
    }
  }
  return out;
}

// The backdrop as a plane per channel over the photo: a + b·u + c·v with u
// and v running from −0.5 to 0.5, so that a faint gradient is still plain.
struct Backdrop {
  std::array<std::array<double, 3>, 3> coef{};
  double at(int c, double u, double v) const {
    return coef[c][0] + coef[c][1] * u + coef[c][2] * v;
  }
};

struct Cell {
  double u = 0;
  double v = 0;
  float rgb[3] = {};
};

struct Segment {
  double u = 0;
  double v = 0;
  std::array<double, 3> colour{};
  std::vector<Cell> cells;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

std::vector<Segment> border_segments(const Grid& g) {
  const int band = std::max(1, std::min(g.w, g.h) / 100);
  std::vector<Segment> segments(4 * kSegmentsPerSide);
  const auto add = [&](int side, int along, int length, int x, int y) {
    Segment& s = segments[side * kSegmentsPerSide + along * kSegmentsPerSide / length];
    const float* p = g.at(x, y);
    s.cells.push_back({(x + 0.5) / g.w - 0.5, (y + 0.5) / g.h - 0.5, {p[0], p[1], p[2]}});
  };
  for (int y = 0; y < g.h; ++y) {
    for (int x = 0; x < g.w; ++x) {
      if (y < band)
        add(0, x, g.w, x, y);
      else if (y >= g.h - band)
        add(1, x, g.w, x, y);
      else if (x < band)
        add(2, y, g.h, x, y);
      else if (x >= g.w - band)
        add(3, y, g.h, x, y);
    }
  }
  for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
    Segment& s = segments[i];
    const int side = i / kSegmentsPerSide;
    const double along = ((i % kSegmentsPerSide) + 0.5) / kSegmentsPerSide - 0.5;
    s.u = side < 2 ? along : side == 2 ? -0.5 : 0.5;
    s.v = side >= 2 ? along : side == 0 ? -0.5 : 0.5;
    for (int c = 0; c < 3; ++c) {
      std::vector<double> values;
      values.reserve(s.cells.size());
      for (const Cell& cell : s.cells) values.push_back(cell.rgb[c]);
      s.colour[c] = median(std::move(values));
    }
  }
  std::erase_if(segments, [](const Segment& s) { return s.cells.empty(); });
  return segments;
}

// Least squares of the plane through the kept segments' colours; with too
// few of them to tilt a plane, their mean.
Backdrop fit_plane(const std::vector<Segment>& segments, const std::vector<bool>& kept) {
  double m[3][3] = {};
  double rhs[3][3] = {};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!kept[i]) continue;
    const double basis[3] = {1.0, segments[i].u, segments[i].v};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) m[r][k] += basis[r] * basis[k];
      for (int c = 0; c < 3; ++c) rhs[c][r] += basis[r] * segments[i].colour[c];
    }
  }
  Backdrop plane;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int c = 0; c < 3; ++c) {
    if (std::abs(det) < 1e-9) {
      plane.coef[c] = {m[0][0] > 0 ? rhs[c][0] / m[0][0] : 255.0, 0.0, 0.0};
      continue;
    }
    // Cramer's rule: three unknowns per channel.
    for (int k = 0; k < 3; ++k) {
      double a[3][3];
      for (int r = 0; r < 3; ++r) {
        for (int j = 0; j < 3; ++j) a[r][j] = j == k ? rhs[c][r] : m[r][j];
      }
      const double dk = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                        a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
      plane.coef[c][k] = dk / det;
    }
  }
  return plane;
}

double distance(const Backdrop& plane, double u, double v, const float* p) {
  double d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - plane.at(c, u, v)));
  return d;
}

struct Fit {
  Backdrop plane;
  double tolerance = 0;
  double noise = 0;
};

// The backdrop from the border, or none when the border is a scene. The first
// guess is the median colour of the segments, which a product covering less
// than half the border cannot sway; plane fits then follow the gradient, each
// leaving out the segments that disagree, until the kept ones settle.
std::optional<Fit> fit_backdrop(const std::vector<Segment>& segments) {
  if (segments.size() < 4) return std::nullopt;
  Backdrop plane;
  for (int c = 0; c < 3; ++c) {
    std::vector<double> values;
    for (const Segment& s : segments) values.push_back(s.colour[c]);
    plane.coef[c] = {median(std::move(values)), 0.0, 0.0};
  }
  std::vector<bool> kept(segments.size(), false);
  double limit = kFitLimit;
  for (int round = 0; round < 6; ++round) {
    std::vector<bool> next(segments.size());
    std::vector<double> kept_residuals;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const float colour[3] = {static_cast<float>(segments[i].colour[0]),
                               static_cast<float>(segments[i].colour[1]),
                               static_cast<float>(segments[i].colour[2])};
      const double residual = distance(plane, segments[i].u, segments[i].v, colour);
      next[i] = residual <= limit;
      if (next[i]) kept_residuals.push_back(residual);
    }
    if (next == kept) break;
    kept = std::move(next);
    plane = fit_plane(segments, kept);
    limit = std::clamp(3.0 * median(std::move(kept_residuals)), 8.0, kFitLimit);
  }
  const auto kept_count = std::count(kept.begin(), kept.end(), true);
  if (kept_count < static_cast<std::ptrdiff_t>(segments.size() * kPlainShare)) return std::nullopt;

  // Noise from the cells of the segments that agree with the plane.
  std::vector<double> deviations;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!kept[i]) continue;
    for (const Cell& cell : segments[i].cells)
      deviations.push_back(distance(plane, cell.u, cell.v, cell.rgb));
  }
  const double noise = 1.4826 * median(deviations);
  if (noise > kMaxNoise) return std::nullopt;
  const double tolerance = std::clamp(3.0 * noise + 5.0, 7.0, 30.0);

  std::size_t agreeing = 0;
  std::size_t all = 0;
  for (const Segment& s : segments) {
    for (const Cell& cell : s.cells) {
      agreeing += distance(plane, cell.u, cell.v, cell.rgb) <= tolerance;
      ++all;
    }
  }
  if (agreeing < all * kPlainShare) return std::nullopt;
  return Fit{plane, tolerance, noise};
}

// The steepest change of colour across a cell, over `reach` cells either
// side, per cell of distance.
double slope_at(const Grid& g, int x, int y, int reach) {
  const float* l = g.at(std::max(x - reach, 0), y);
  const float* r = g.at(std::min(x + reach, g.w - 1), y);
  const float* t = g.at(x, std::max(y - reach, 0));
  const float* b = g.at(x, std::min(y + reach, g.h - 1));
  double slope = 0;
  for (int c = 0; c < 3; ++c) {
    slope = std::max({slope, static_cast<double>(std::abs(r[c] - l[c])),
                      static_cast<double>(std::abs(b[c] - t[c]))});
  }
  return slope / (2.0 * reach);
}

// Whether a change of colour at a cell is an edge rather than part of a
// soft shadow: steep enough outright, or, when faint, a step. A step
// changes as much across its own cell as across several (its slope
// measured close by is far steeper than measured wide), while a shadow
// fades over many cells at an even pace. So a light-grey product standing
// in its own shadow of nearly its tone still shows where it ends.
bool edge_at(const Grid& g, int x, int y, double steep, double faint) {
  const double close = slope_at(g, x, y, 1);
  if (close > steep) return true;
  return close > faint && close > kStepRatio * slope_at(g, x, y, kWideReach);
}

// Cells that belong to the product: those that differ from the backdrop,
// except a soft darkening in the backdrop's own hue (a shadow). A product as
// light-grey as a shadow still shows by its edge.
std::vector<std::uint8_t> product_cells(const Grid& g, const Fit& fit) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(g.w) * g.h, 0);
  const double steep = std::max(6.0, fit.tolerance);
  const double faint = std::max(kFaintStep, kFaintNoises * fit.noise);
  for (int y = 0; y < g.h; ++y) {
    const double v = (y + 0.5) / g.h - 0.5;
    for (int x = 0; x < g.w; ++x) {
      const double u = (x + 0.5) / g.w - 0.5;
      const float* p = g.at(x, y);
      if (distance(fit.plane, u, v, p) <= fit.tolerance) continue;
      double lp = 0, lb = 0;
      for (int c = 0; c < 3; ++c) {
        lp += p[c];
        lb += fit.plane.at(c, u, v);
      }
      bool shadow = lp < lb && lp >= kShadowFloor * lb;
      for (int c = 0; shadow && c < 3; ++c) {
        shadow = std::abs(p[c] - lp / lb * fit.plane.at(c, u, v)) <= fit.tolerance;
      }
      if (shadow && !edge_at(g, x, y, steep, faint)) continue;
      mask[static_cast<std::size_t>(y) * g.w + x] = 1;
    }
  }
  return mask;
}

struct Part {
  int x0, y0, x1, y1;  // inclusive cell bounds
  int extent() const { return std::max(x1 - x0, y1 - y0) + 1; }
};

// The 8-connected parts of the mask, each by its bounds.
std::vector<Part> parts_of(std::vector<std::uint8_t> mask, int w, int h) {
  std::vector<Part> parts;
  std::vector<int> stack;
  for (int start = 0; start < w * h; ++start) {
    if (mask[start] != 1) continue;
    Part part{start % w, start / w, start % w, start / w};
    mask[start] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % w, y = i / w;
      part.x0 = std::min(part.x0, x);
      part.x1 = std::max(part.x1, x);
      part.y0 = std::min(part.y0, y);
      part.y1 = std::max(part.y1, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const int n = ny * w + nx;
          if (mask[n] == 1) {
            mask[n] = 2;
            stack.push_back(n);
          }
        }
      }
    }
    parts.push_back(part);
  }
  return parts;
}

Rgb to_rgb(const Backdrop& plane) {
  Rgb rgb{};
  for (int c = 0; c < 3; ++c) {
    rgb[c] = static_cast<std::uint8_t>(std::clamp(std::lround(plane.at(c, 0, 0)), 0L, 255L));
  }
  return rgb;
}

}  // namespace

ProductFraming find_product_box(const imaging::Picture& picture, double scale) {
  if (picture.empty()) return {};
  const std::uint32_t f =
      std::max<std::uint32_t>(1, std::max(picture.width, picture.height) / kGridCells);
  const Grid grid = smoothed(average_grid(picture, f));
  const auto fit = fit_backdrop(border_segments(grid));
  if (!fit) return {};

  ProductFraming framing{to_rgb(fit->plane), std::nullopt};
  const std::vector<Part> parts = parts_of(product_cells(grid, *fit), grid.w, grid.h);
  int largest = 0;
  for (const Part& p : parts) largest = std::max(largest, p.extent());
  const int least = std::max(3, static_cast<int>(std::ceil(kSpeckShare * largest)));
  std::optional<Part> all;
  for (const Part& p : parts) {
    if (p.extent() < least) continue;
    if (!all) {
      all = p;
    } else {
      all = Part{std::min(all->x0, p.x0), std::min(all->y0, p.y0), std::max(all->x1, p.x1),
                 std::max(all->y1, p.y1)};
    }
  }
  if (!all) return framing;
  const double cell = f * scale;
  const double right = std::min((all->x1 + 1) * cell, picture.width * scale);
  const double bottom = std::min((all->y1 + 1) * cell, picture.height * scale);
  framing.box =
      BoxRect{all->x0 * cell, all->y0 * cell, right - all->x0 * cell, bottom - all->y0 * cell};
  return framing;
}

}  // namespace quillo::framing
