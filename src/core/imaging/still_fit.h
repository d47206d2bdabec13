#pragma once
// A still output held under its channel's file-size ceiling: JPEG by the
// quality search, PNG losslessly when it fits and as a palette picture
// otherwise.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "imaging/picture.h"
#include "imaging/quality_search.h"

namespace quillo::imaging {

// What the ceiling made of one file.
struct StillFit {
  int quality = 0;       // the JPEG quality written; 0 for PNG
  bool lowered = false;  // below the channel's own quality
  bool palette = false;  // a PNG that became a palette picture
  int encodes = 0;
  std::uint32_t colors = 0;  // an animated GIF held to fewer palette colours than 256; else 0
};

struct FittedStill {
  Bytes file;
  StillFit fit;
};

// The file for `format` and `quality` as save_still would write it, made
// no larger than max_bytes (at least 1). When nothing fits, the error is the
// ceiling sentence naming the smallest size reached; an encoder's failure
// gives the writer's own text.
std::expected<FittedStill, std::string> fit_still(const Picture& picture, std::string_view format,
                                                  std::uint8_t quality, std::uint64_t max_bytes);

}  // namespace quillo::imaging
