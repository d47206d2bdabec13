#pragma once
// The search behind a channel's file-size ceiling, shared by every lossy
// encoder: the highest quality not above the channel's whose file fits.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo::imaging {

// Below this a file looks visibly worse than sellers accept; the search
// gives up there rather than go lower.
inline constexpr int kQualityFloor = 40;

using Bytes = std::vector<std::uint8_t>;
// One whole file at a quality from 1 to 100; the error is the encoder's text.
using EncodeAt = std::function<std::expected<Bytes, std::string>(int quality)>;

struct QualityFound {
  // The file at `quality`; none when no quality from the floor up fits, or
  // when the search stopped as hopeless.
  std::optional<Bytes> file;
  int quality = 0;
  int encodes = 0;
  // The smallest file made on the way, in bytes.
  std::uint64_t smallest = 0;
  // How log size fell against the quantiser's step around the answer; 0
  // when the search did not end between two measured points.
  double slope = 0;
  // Stopped by `hopeless` before the answer was known.
  bool hopeless = false;
};

// Asked of each file over the ceiling, which is then the lowest quality
// known not to fit: true when no lower quality could serve the caller
// (another file already comes closer to the picture than this one does),
// and the search stops there.
using Hopeless = std::function<bool(const Bytes& over_ceiling)>;

// Starts at `top` (so a file that fits as the channel asks costs one
// encode), or at `start` when the caller has a better guess; predicts from
// how far over or under that was (with `slope`, when negative, from a
// search of a like file), then narrows between what fits and what does
// not, by the line through the measured points nearest the ceiling.
// Assumes a higher quality never makes a smaller file, which holds for the
// encoders' size curves closely enough that the answer is within one step
// of the true highest. A `top` below the floor is tried alone. An encoder
// error ends the search with that error.
std::expected<QualityFound, std::string> search_quality(int top, std::uint64_t max_bytes,
                                                        const EncodeAt& encode,
                                                        std::optional<int> start = std::nullopt,
                                                        double slope = 0,
                                                        const Hopeless& hopeless = {});

// A byte count as sellers read a marketplace's limit, in thousands: "150KB",
// "2MB", "1.5MB", "812B"; a size that is not a round number of KB shows one
// decimal, rounded up, so a file just over a ceiling never reads as equal
// to it ("150.1KB" against "150KB").
std::string ceiling_size_text(std::uint64_t bytes);

// The job's failure when even the smallest file made is over the ceiling.
std::string ceiling_failure(std::uint64_t max_bytes, std::uint64_t smallest);

}  // namespace quillo::imaging
