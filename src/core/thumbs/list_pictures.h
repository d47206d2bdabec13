#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"

namespace quillo::thumbs {

// Side limits of a list picture: small enough to be cheap to paint, large
// enough for a sharp row picture on a high-density screen.
inline constexpr std::uint32_t kListPictureMin = 16;
inline constexpr std::uint32_t kListPictureMax = 1280;

// A JPEG of the photo whose longer side is at most `side` pixels, in the
// photo's cache folder beside the GIF first frames ("list_<side>.jpg"); made
// once and then reused. Empty when the photo cannot be read or written.
std::optional<std::string> list_picture(const std::string& path_text, std::uint32_t side);

// Command "list_pictures": {paths, side} -> one path or null per path, in order.
bridge::Reply run_list_pictures(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::thumbs
