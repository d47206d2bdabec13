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

}  // namespace quillo::animation
