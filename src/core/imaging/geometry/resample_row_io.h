#pragma once
// Moving rows between a picture's layout and the floats the resampler's
// passes work on, and the horizontal pass over one row. Internal to
// resampling.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/geometry/resample.h"

namespace quillo::imaging::detail {

// Source row `row`, columns [col, col + count), to floats in the source's own
// scale, premultiplied when the layout has alpha.
void load_row(const Picture& src, std::uint32_t row, std::uint32_t col, std::uint32_t count,
              float* out);

// 8-bit row with alpha, premultiplied without rounding: colour x alpha, and
// alpha x 255 to share that scale.
void load_row_premultiplied16(const Picture& src, std::uint32_t row, std::uint32_t col,
                              std::uint32_t count, std::uint16_t* out);

// Floats of one output row back to the source's layout.
void store_row(const float* in, std::uint32_t count, const Picture& like, std::uint8_t* out,
               std::vector<float>& scratch);

// One row of `channels`-sample pixels through the horizontal weights.
void horizontal(std::size_t channels, const float* in, const AxisWeights& ax, float* out,
                std::size_t count);

}  // namespace quillo::imaging::detail
