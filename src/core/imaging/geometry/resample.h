#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// A rectangle of whole pixels: an area of a source, or a window of an output.
struct PixelRect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
};

// Lanczos-3 taps of one axis: output pixel i reads `taps` source pixels from
// first[i] on, weighted by weights[i * taps ...]. Every output has the same
// number of taps (zero-padded) so the inner loops have a fixed trip count.
struct AxisWeights {
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;
  std::vector<float> weights;
};

// Weights for scaling `source_size` pixels to `target_size`, for the outputs
// [out_begin, out_end) only. The kernel widens by the shrink ratio when
// shrinking; taps that fall outside the source are dropped and the rest
// renormalised to sum 1. Requires source_size > 0 and target_size > 0.
AxisWeights lanczos3_weights(std::uint32_t source_size, std::uint32_t target_size,
                             std::uint32_t out_begin, std::uint32_t out_end);

// Scales `area` of `source` to target_w x target_h with a separable Lanczos-3
// filter in floating point, and returns the pixels of `window` (a part of the
// target) in the source's layout. Alpha layouts are resampled premultiplied so
// colour hidden under transparent pixels does not bleed into visible ones.
// An area scaled to its own size is copied unchanged. Keeps no shared state,
// so it may run on many threads at once.
//
// `area` must lie inside the source and `window` inside the target; an empty
// area, target or window gives an empty picture.
Picture resample(const Picture& source, PixelRect area, std::uint32_t target_w,
                 std::uint32_t target_h, PixelRect window);

// Receives output row `y` of the window (0 = its top), window.w pixels in the
// source's layout; the pointer is valid only during the call.
using RowSink = std::function<void(std::uint32_t y, const std::uint8_t* row)>;

// The same, handing the window over row by row instead of as one picture, so
// a caller that converts and composites needs no picture-sized buffer. Rows
// come in order. Returns false, calling nothing, when resample would give an
// empty picture.
bool resample_rows(const Picture& source, PixelRect area, std::uint32_t target_w,
                   std::uint32_t target_h, PixelRect window, const RowSink& sink);

// The whole picture to target_w x target_h.
Picture resample(const Picture& source, std::uint32_t target_w, std::uint32_t target_h);

// The vertical-pass kernels, out[i] = sum of w[k] x rows[k][i] for i < n: a
// portable form and one for processors with AVX2 and FMA (the same as the
// portable one elsewhere). resample picks by wide_kernels(); declared here so
// both forms can be checked on any machine.
namespace detail {
void vertical_row(const float* const* rows, const float* w, std::uint32_t taps, float* out,
                  std::size_t n);
void vertical_row_wide(const float* const* rows, const float* w, std::uint32_t taps, float* out,
                       std::size_t n);
void vertical_row_u8(const std::uint8_t* const* rows, const float* w, std::uint32_t taps,
                     float* out, std::size_t n);
void vertical_row_u8_wide(const std::uint8_t* const* rows, const float* w, std::uint32_t taps,
                          float* out, std::size_t n);
void vertical_row_u16(const std::uint16_t* const* rows, const float* w, std::uint32_t taps,
                      float* out, std::size_t n);
void vertical_row_u16_wide(const std::uint16_t* const* rows, const float* w, std::uint32_t taps,
                           float* out, std::size_t n);
bool wide_kernels();
}  // namespace detail

}  // namespace quillo::imaging
