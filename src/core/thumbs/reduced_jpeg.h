#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "thumbs/export_job.h"

namespace quillo::thumbs {

// A JPEG decoded straight at 1/2, 1/4 or 1/8 of its size: the decoder skips
// most of the inverse DCT and colour conversion, which is most of the cost
// of a large photo, and the resampler then has fewer pixels to read.
struct ReducedPicture {
  imaging::Picture picture;  // upright
  std::uint32_t full_width = 0;   // upright size at full scale
  std::uint32_t full_height = 0;
  std::uint32_t divisor = 1;      // 2, 4 or 8
};

// Every channel's crop must keep at least this many decoded pixels per
// output pixel, so the Lanczos filter still does the final shrink and the
// result stays within a level or two of a full decode (bench/batch checks).
inline constexpr double kReductionMargin = 1.5;

// The largest divisor (1, 2, 4 or 8) that leaves every channel's crop at
// least `margin` decoded pixels per output pixel. Items with insets, which
// magnify, are decoded at full scale.
std::uint32_t reduction_divisor(const ExportItem& item, const std::vector<ChannelSpec>& channels,
                                std::uint32_t full_width, std::uint32_t full_height,
                                double margin = kReductionMargin);

// The reduced decode when it applies and succeeds; nothing otherwise (not a
// JPEG, named .gif, CMYK, unreadable, too large, or no reduction worth
// making), and the caller decodes in full, which reports any error.
std::optional<ReducedPicture> load_reduced_jpeg(const std::string& path_text, const ExportItem& item,
                                                const std::vector<ChannelSpec>& channels,
                                                double margin = kReductionMargin);

}  // namespace quillo::thumbs
