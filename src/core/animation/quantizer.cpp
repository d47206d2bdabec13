// A frame's palette: the distinct colours, Wu's cube for starting centres,
// k-means and Lloyd rounds to settle them, then dithered mapping. Each step
// lives in palette/.
#include "animation/quantizer.h"

#include <algorithm>
#include <new>

#include "animation/palette/colors.h"
#include "animation/palette/dither.h"
#include "animation/palette/histogram.h"
#include "animation/palette/refine.h"
#include "animation/palette/wu_cube.h"

namespace quillo::animation {

using palette::Histogram;
using palette::map_dithered;
using palette::pack;
using palette::refine_full;
using palette::refine_kmeans;
using palette::Rgb;
using palette::rgb8;
using palette::rgb_of_packed;
using palette::unpack;
using palette::weighted;
using palette::wu_palette;

namespace {

constexpr const char* kSizeMismatch = "픽셀 데이터의 크기가 가로 × 세로 × 3 과 다릅니다";
constexpr const char* kNoMemory = "메모리가 부족합니다";
constexpr const char* kBadColorCount = "색 수는 1 에서 256 사이여야 합니다";

}  // namespace

std::expected<QuantizedFrame, std::string> quantize_rgb(std::span<const std::uint8_t> rgb,
                                                        std::uint32_t width, std::uint32_t height,
                                                        const QuantizeOptions& options) {
  // The empty braces select the default search tuning.
  return detail::quantize_rgb(rgb, width, height, options, {});
}

std::expected<QuantizedFrame, std::string> detail::quantize_rgb(std::span<const std::uint8_t> rgb,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                const QuantizeOptions& options,
                                                                const SearchTuning& tuning) {
  // Widening width first makes the multiplication run in size_t instead of 32 bits.
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (rgb.size() != pixels * 3) return std::unexpected(std::string(kSizeMismatch));
  // An index is stored in one byte, which is why 256 is the upper limit.
  if (options.max_colors < 1 || options.max_colors > 256)
    return std::unexpected(std::string(kBadColorCount));
  try {
    QuantizedFrame out;
    out.indices.resize(pixels);
    // A frame without pixels succeeds with no palette entries and no indices, but only after its
    // size and colour count were checked.
    if (pixels == 0) return out;

    Histogram hist;
    // The first guess stops at 65536 colours, or 131072 slots, so a large frame with few colours
    // does not pay for a huge table. Beyond that the histogram grows on its own.
    hist.reserve_slots(std::min<std::size_t>(pixels, 1u << 16));
    for (std::size_t i = 0; i < pixels; ++i) hist.add(pack(&rgb[i * 3]));

    // With few enough colours the histogram's index is also the palette index, since the palette
    // is copied in the same order. Every lookup finds its colour because all pixels were added
    // above.
    if (hist.colors.size() <= options.max_colors) {
      for (std::uint32_t c : hist.colors) out.palette.push_back(unpack(c));
      for (std::size_t i = 0; i < pixels; ++i)
        out.indices[i] = static_cast<std::uint8_t>(hist.find(pack(&rgb[i * 3])));
      return out;
    }

    const float weight = options.lightness_weight;
    std::vector<Oklab> lab(hist.colors.size());
    std::vector<Rgb> values(hist.colors.size());
    for (std::size_t i = 0; i < lab.size(); ++i) {
      values[i] = rgb_of_packed(hist.colors[i]);
      const auto c = unpack(hist.colors[i]);
      // The colours are weighted once here; the refinement steps receive the same weight for their
      // centres. Distances would be meaningless if the two sides differed.
      lab[i] = weighted(oklab_from_srgb8(c[0], c[1], c[2]), weight);
    }
    // From here on only colors and counts are used; add and find cannot be called on the emptied
    // table.
    hist.slots = {};

    // At least 2 cells leave a plane to cut along. At 128 the five tables of 129^3 doubles already
    // take about 86 MB.
    const std::uint32_t cells = std::clamp<std::uint32_t>(options.wu_cells, 2, 128);
    // May return fewer centres than asked for; the later steps go by the size of the vector.
    std::vector<Rgb> centres = wu_palette(lab, values, hist.counts, cells, options.max_colors);
    refine_kmeans(centres, lab, values, hist.counts, options.kmeans_passes, weight);
    refine_full(centres, lab, values, hist.counts, options.final_rounds, weight);

    out.palette.reserve(centres.size());
    for (const Rgb& c : centres) out.palette.push_back(rgb8(c));
    // Pixels are matched to the 8-bit palette that is returned, not to the floating-point centres,
    // so the mapping sees the colours a viewer will see.
    map_dithered(rgb, width, height, out.palette, options, tuning, out.indices);
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kNoMemory));
  }
}

}  // namespace quillo::animation
