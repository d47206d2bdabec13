/*
 * Moves palette centres towards the colours nearest to them, in two ways. refine_kmeans draws
 * random colours by pixel count and nudges centres in batches; refine_full assigns every colour
 * and replaces each centre by a weighted mean. Both rebuild the search tree from the moved centres
 * before assigning again, and both weight the centres' Oklab form so that it matches the colours
 * passed in.
 */
#include "animation/palette/refine.h"

#include <algorithm>

#include "animation/palette/nearest_color.h"

namespace quillo::animation::palette {

namespace {

constexpr std::uint32_t kBatchSize = 4096;

__extension__ typedef unsigned __int128 Wide;

// splitmix64: a fixed generator, so the samples (and the palette) are the same
// on every platform and standard library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound) without modulo bias worth speaking of.
  std::uint64_t below(std::uint64_t bound) {
    // The high half of the 128-bit product scales the draw to the range: next() = 2^63 with bound
    // 10 gives 5.
    return static_cast<std::uint64_t>((static_cast<Wide>(next()) * bound) >> 64);
  }

 private:
  std::uint64_t state_;
};

}  // namespace

void refine_kmeans(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                   std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                   std::uint32_t passes, float weight) {
  // A single colour makes this 0, and the function returns before anything is divided by the
  // number of colours.
  const std::uint64_t samples = colors.size() / 2;
  if (samples == 0 || passes == 0 || centres.empty()) return;
  std::vector<std::uint64_t> cumulative(counts.size());
  std::uint64_t total = 0;
  // Counts 3, 1, 2 become 3, 4, 6. A draw of 0 to 2 then means colour 0, 3 means colour 1, and 4
  // or 5 colour 2: the first entry greater than the draw.
  for (std::size_t i = 0; i < counts.size(); ++i) cumulative[i] = total += counts[i];

  // Where each of `total` equal slices of [0, total) starts in `cumulative`,
  // so a draw searches only the few colours of its slice instead of
  // bisecting them all (the same colour either way).
  const std::uint64_t slices = counts.size();
  // Rounded up so that r / slice stays below slices for every r < total, which keeps guide[k + 1]
  // in range. For counts 3, 1, 2 the slice is 2 and guide is 0, 0, 2, 3.
  const std::uint64_t slice = (total + slices - 1) / slices;
  std::vector<std::uint32_t> guide(slices + 1);
  for (std::uint64_t k = 0; k <= slices; ++k)
    guide[k] = static_cast<std::uint32_t>(
        std::upper_bound(cumulative.begin(), cumulative.end(), std::min(k * slice, total)) -
        cumulative.begin());
  auto draw = [&](std::uint64_t r) {
    const std::uint64_t k = r / slice;
    const auto first = cumulative.begin() + guide[k];
    const auto last = cumulative.begin() + std::min<std::uint64_t>(guide[k + 1] + 1, counts.size());
    return static_cast<std::uint32_t>(std::upper_bound(first, last, r) - cumulative.begin());
  };

  SplitMix64 rng(0);
  // Kept across batches and passes, so centres settle more and more as samples add up.
  std::vector<double> seen(centres.size(), 0);
  std::vector<std::uint32_t> batch(kBatchSize);
  std::vector<std::uint32_t> nearest(kBatchSize);
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (std::uint64_t done = 0; done < samples;) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kBatchSize, samples - done));
      for (std::uint32_t i = 0; i < n; ++i) {
        batch[i] = draw(rng.below(total));
      }
      // All samples of a batch are assigned against the same centres before any centre moves; the
      // tree would not follow moves made in between.
      const NearestColor tree(weighted_oklab(centres, weight));
      for (std::uint32_t i = 0; i < n; ++i) nearest[i] = tree.nearest(colors[batch[i]]);
      for (std::uint32_t i = 0; i < n; ++i) {
        Rgb& c = centres[nearest[i]];
        const Rgb& x = values[batch[i]];
        // The first sample replaces the starting centre outright, as eta is 1; later ones make it
        // a running mean. Samples 10 and 20 leave 10, then 15.
        const float eta = static_cast<float>(1.0 / (seen[nearest[i]] += 1));
        for (int k = 0; k < 3; ++k) c[k] += eta * (x[k] - c[k]);
      }
      done += n;
    }
  }
}

void refine_full(std::vector<Rgb>& centres, std::span<const Oklab> colors,
                 std::span<const Rgb> values, std::span<const std::uint32_t> counts,
                 std::uint32_t rounds, float weight) {
  // Index 0 is merely a valid first hint; the result does not depend on it.
  std::vector<std::uint32_t> owner(colors.size(), 0);
  std::vector<std::array<double, 4>> sums(centres.size());
  for (std::uint32_t round = 0; round < rounds; ++round) {
    const NearestColor tree(weighted_oklab(centres, weight));
    std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
    for (std::size_t i = 0; i < colors.size(); ++i) {
      // Last round's owner is usually still the answer and bounds the search.
      const std::uint32_t o = owner[i] = tree.nearest(colors[i], owner[i]);
      const double wgt = counts[i];
      for (int k = 0; k < 3; ++k) sums[o][k] += wgt * values[i][k];
      sums[o][3] += wgt;
    }
    // A centre that owns no colour stays where it is, which also avoids dividing by zero.
    for (std::size_t c = 0; c < centres.size(); ++c)
      if (sums[c][3] > 0)
        for (int k = 0; k < 3; ++k) centres[c][k] = static_cast<float>(sums[c][k] / sums[c][3]);
  }
}

}  // namespace quillo::animation::palette
