#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "animation/oklab.h"

namespace quillo::animation {

// Knobs of the colour quantiser. The defaults are what GIF frames are written
// with; the others exist so the benchmark can compare variants.
struct QuantizeOptions {
  std::uint32_t max_colors = 256;
  // Cells per Oklab axis of Wu's cube (the axes span the frame's own range).
  std::uint32_t wu_cells = 32;
  // Each pass of mini-batch k-means draws half as many samples as the frame
  // has distinct colours.
  std::uint32_t kmeans_passes = 1;
  // Rounds over every distinct colour after k-means: each colour goes to its
  // nearest centre, then each centre moves to the mean of its colours.
  std::uint32_t final_rounds = 3;
  // Weight of Oklab lightness against the two colour axes in every comparison.
  float lightness_weight = 0.8f;
  // Share of the quantisation error handed on to the neighbours.
  float dither = 0.875f;
  // Most inherited error a pixel takes on, per channel in 8-bit levels (raised
  // to the palette's typical spacing where that is wider); 0 for no limit.
  float error_limit = 8;
};

struct QuantizedFrame {
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to max_colors entries
  std::vector<std::uint8_t> indices;                 // one per pixel, rows top to bottom
};

// Reduces an 8-bit RGB frame (3 bytes a pixel, packed rows) to a palette and
// one index per pixel. A frame with no more distinct colours than
// max_colors comes back exact, its palette in order of first appearance.
// Deterministic: the same frame and options give the same result every run.
std::expected<QuantizedFrame, std::string> quantize_rgb(std::span<const std::uint8_t> rgb,
                                                        std::uint32_t width, std::uint32_t height,
                                                        const QuantizeOptions& options = {});

namespace detail {

// How pixels find their palette entry. The program always uses the defaults;
// the benchmark and the tests vary them to measure and check the search.
struct SearchTuning {
  // Bits per channel of the key of the pixel-to-palette cache: 8 caches the
  // exact colour, fewer share one answer among neighbouring colours (faster,
  // coarser); 0 turns the cache off.
  std::uint32_t cache_bits = 8;
  // Linear search over the whole palette instead of the k-d tree.
  bool naive_search = false;
};

std::expected<QuantizedFrame, std::string> quantize_rgb(std::span<const std::uint8_t> rgb,
                                                        std::uint32_t width, std::uint32_t height,
                                                        const QuantizeOptions& options,
                                                        const SearchTuning& tuning);

}  // namespace detail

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

}  // namespace quillo::animation
