#pragma once
// Moving starting centres onto the colours they serve. Colours are given in
// weighted Oklab, with their sRGB values and pixel counts, index for index.
#include <cstdint>
#include <span>
#include <vector>

#include "animation/palette/colors.h"

namespace quillo::animation::palette {

// Mini-batch k-means (per-centre learning rate 1 / samples seen), samples drawn
// with probability proportional to each colour's pixel count. Samples go to
// the nearest centre in Oklab; centres move in sRGB, where the mean of a
// cluster is the one colour closest to all its members channel by channel.
void refine_kmeans(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                   std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                   std::uint32_t passes, float weight);

// Lloyd rounds over every distinct colour: the samples of k-means leave
// rare colours to chance, and these rounds settle each centre on all of the
// colours it ends up serving.
void refine_full(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                 std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                 std::uint32_t rounds, float weight);

}  // namespace quillo::animation::palette
