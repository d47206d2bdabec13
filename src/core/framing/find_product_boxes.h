#pragma once
#include <string>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "framing/product_box.h"
#include "imaging/source.h"

namespace quillo::framing {

// The photo decoded as small as the search can use it, upright.
std::expected<imaging::StillSource, std::string> decode_for_framing(const std::string& path_text);

// One photo's product box and backdrop colour, from a reduced decode; the
// user's sentence when the photo cannot be read.
std::expected<ProductFraming, std::string> frame_photo(const std::string& path_text);

// "#rrggbb", as the page's pad colour is written.
std::string colour_text(const Rgb& rgb);

// Command "find_product_boxes": {paths} -> one {box, background, error} per
// path, in order; box and background are null without a plain backdrop.
bridge::Reply run_find_product_boxes(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::framing
