// The resampling driver: which pass runs first, which kernels, and the rows
// kept between them. The weights, the row moves and the vector kernels live
// in the resample_*.cpp files beside this one.
#include "imaging/geometry/resample.h"

#include <algorithm>
#include <cstring>

#include "imaging/geometry/resample_lanes.h"
#include "imaging/geometry/resample_row_io.h"

namespace quillo::imaging {

using detail::has_alpha;
using detail::horizontal;
using detail::kRowPad;
using detail::load_row;
using detail::load_row_premultiplied16;
using detail::store_row;

namespace {

// Source rows kept as floats while the outputs that need them are made. The
// rows an output reads only move forward, so `taps` slots suffice.
class RowRing {
 public:
  RowRing(std::uint32_t slots, std::size_t floats) : slots_(slots), stride_(floats + kRowPad) {
    data_.assign(slots_ * stride_, 0.0f);
  }
  float* slot(std::uint32_t row) { return data_.data() + (row % slots_) * stride_; }

 private:
  std::uint32_t slots_;
  std::size_t stride_;
  std::vector<float> data_;
};

bool inside(PixelRect r, std::uint64_t w, std::uint64_t h) {
  return std::uint64_t{r.x} + r.w <= w && std::uint64_t{r.y} + r.h <= h;
}

}  // namespace

bool resample_rows(const Picture& source, PixelRect area, std::uint32_t target_w,
                   std::uint32_t target_h, PixelRect window, const RowSink& sink) {
  if (source.channels < 1 || source.channels > 4 ||
      source.data.size() < source.row_bytes() * source.height)
    return false;
  if (area.w == 0 || area.h == 0 || target_w == 0 || target_h == 0 || window.w == 0 ||
      window.h == 0 || !inside(area, source.width, source.height) ||
      !inside(window, target_w, target_h))
    return false;
  if (area.w == target_w && area.h == target_h) {
    // Same size: the rows are the source's own, handed over where they lie.
    for (std::uint32_t y = 0; y < window.h; ++y)
      sink(y, source.data.data() + (area.y + window.y + y) * source.row_bytes() +
                  (area.x + window.x) * source.pixel_bytes());
    return true;
  }

  const std::size_t ch = source.channels;
  AxisWeights wx = lanczos3_weights(area.w, target_w, window.x, window.x + window.w);
  AxisWeights wy = lanczos3_weights(area.h, target_h, window.y, window.y + window.h);

  // Only the source columns and rows some output reads are touched; indexes
  // become relative to them.
  const std::uint32_t col0 = wx.first.front();
  const std::uint32_t cols = wx.first.back() + wx.taps - col0;
  const std::uint32_t row0 = wy.first.front();
  const std::uint32_t rows = wy.first.back() + wy.taps - row0;
  for (auto& f : wx.first) f -= col0;
  for (auto& f : wy.first) f -= row0;

  // Rough vector operations of each order: the vertical pass runs four floats
  // at a time along a row, the horizontal one a pixel per step (three- and
  // four-channel) or a sample per step (grey).
  const double per_tap = ch >= 3 ? 1.0 : static_cast<double>(ch);
  const double v_cost = static_cast<double>(ch) / 4.0;
  const double vertical_first = static_cast<double>(window.h) * cols * wy.taps * v_cost +
                                static_cast<double>(window.h) * window.w * wx.taps * per_tap;
  const double horizontal_first = static_cast<double>(rows) * window.w * wx.taps * per_tap +
                                  static_cast<double>(window.h) * window.w * wy.taps * v_cost;

  std::vector<std::uint8_t> out_row(static_cast<std::size_t>(window.w) * source.pixel_bytes());

  const std::size_t out_floats = static_cast<std::size_t>(window.w) * ch;
  const std::size_t src_floats = static_cast<std::size_t>(cols) * ch;
  std::vector<float> line(std::max(out_floats, src_floats) + kRowPad, 0.0f);
  std::vector<float> result(out_floats + kRowPad, 0.0f);
  std::vector<float> scratch;
  std::vector<const float*> tap_rows(wy.taps);

  const bool by_columns_first = vertical_first <= horizontal_first;
  const bool wide = detail::wide_kernels();
  const auto vrow = wide ? detail::vertical_row_wide : detail::vertical_row;
  const auto vrow_u8 = wide ? detail::vertical_row_u8_wide : detail::vertical_row_u8;
  // Opaque 8-bit rows need no premultiplying, so the vertical pass can read
  // them where they lie instead of through a float copy.
  const bool direct = by_columns_first && source.sample == SampleType::U8 && !has_alpha(source);
  std::vector<const std::uint8_t*> byte_rows(direct ? wy.taps : 0);
  // 8-bit rows with alpha go through an exact 16-bit premultiplied copy; the
  // weights absorb its extra factor of 255.
  const bool packed = by_columns_first && source.sample == SampleType::U8 && has_alpha(source);
  std::vector<std::uint16_t> packed_ring(packed ? (src_floats + kRowPad) * wy.taps : 0);
  std::vector<const std::uint16_t*> packed_rows(packed ? wy.taps : 0);
  std::vector<float> packed_w(packed ? wy.taps : 0);
  const auto vrow_u16 = wide ? detail::vertical_row_u16_wide : detail::vertical_row_u16;
  RowRing ring(direct || packed ? 0 : wy.taps, by_columns_first ? src_floats : out_floats);
  std::uint32_t next = 0;  // next source row (relative to row0) not yet in the ring
  for (std::uint32_t y = 0; y < window.h; ++y) {
    const std::uint32_t start = wy.first[y];
    const float* w = wy.weights.data() + static_cast<std::size_t>(y) * wy.taps;
    if (direct) {
      for (std::uint32_t k = 0; k < wy.taps; ++k)
        byte_rows[k] = source.data.data() + (area.y + row0 + start + k) * source.row_bytes() +
                       (area.x + col0) * source.pixel_bytes();
      vrow_u8(byte_rows.data(), w, wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
      store_row(result.data(), window.w, source, out_row.data(), scratch);
      sink(y, out_row.data());
      continue;
    }
    next = std::max(next, start);
    if (packed) {
      const std::size_t stride = src_floats + kRowPad;
      for (; next < start + wy.taps; ++next)
        load_row_premultiplied16(source, area.y + row0 + next, area.x + col0, cols,
                                 packed_ring.data() + (next % wy.taps) * stride);
      for (std::uint32_t k = 0; k < wy.taps; ++k) {
        packed_rows[k] = packed_ring.data() + ((start + k) % wy.taps) * stride;
        packed_w[k] = w[k] / 255.0f;
      }
      vrow_u16(packed_rows.data(), packed_w.data(), wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
      store_row(result.data(), window.w, source, out_row.data(), scratch);
      sink(y, out_row.data());
      continue;
    }
    for (; next < start + wy.taps; ++next) {
      float* slot = ring.slot(next);
      const std::uint32_t src_row = area.y + row0 + next;
      if (by_columns_first) {
        load_row(source, src_row, area.x + col0, cols, slot);
      } else {
        load_row(source, src_row, area.x + col0, cols, line.data());
        horizontal(ch, line.data(), wx, slot, window.w);
      }
    }
    for (std::uint32_t k = 0; k < wy.taps; ++k) tap_rows[k] = ring.slot(start + k);
    if (by_columns_first) {
      vrow(tap_rows.data(), w, wy.taps, line.data(), src_floats);
      horizontal(ch, line.data(), wx, result.data(), window.w);
    } else {
      vrow(tap_rows.data(), w, wy.taps, result.data(), out_floats);
    }
    store_row(result.data(), window.w, source, out_row.data(), scratch);
    sink(y, out_row.data());
  }
  return true;
}

Picture resample(const Picture& source, PixelRect area, std::uint32_t target_w,
                 std::uint32_t target_h, PixelRect window) {
  Picture out{window.w, window.h, source.channels, source.sample, {}};
  const bool done =
      resample_rows(source, area, target_w, target_h, window, [&](std::uint32_t y, auto* row) {
        if (out.data.empty()) out.data.resize(out.row_bytes() * out.height);
        std::memcpy(out.data.data() + y * out.row_bytes(), row, out.row_bytes());
      });
  if (!done) return Picture{0, 0, source.channels, source.sample, {}};
  return out;
}

Picture resample(const Picture& source, std::uint32_t target_w, std::uint32_t target_h) {
  return resample(source, PixelRect{0, 0, source.width, source.height}, target_w, target_h,
                  PixelRect{0, 0, target_w, target_h});
}

}  // namespace quillo::imaging
