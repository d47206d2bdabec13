/*
 * Finds the product's box and backdrop colour for a batch of photos, decoding each one reduced and
 * searching the small picture. Box coordinates are scaled back to the photo's full size before
 * they reach the reply. A photo that fails gets its error in its own record and the rest still
 * run; only a bad `paths` argument fails the whole command.
 */
#include "framing/find_product_boxes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::framing {

namespace {

// The longer side the decode must still cover: a JPEG of 3000 to 6000 pixels
// then decodes at 1/4 or 1/8 of its size, a fraction of the full work.
constexpr double kDecodeSide = 700.0;

bridge::Json box_json(const BoxRect& box) {
  bridge::Json j = bridge::Json::object();
  j["x"] = box.x;
  j["y"] = box.y;
  j["w"] = box.w;
  j["h"] = box.h;
  return j;
}

}  // namespace

std::string colour_text(const Rgb& rgb) {
  // Exactly "#", six hex digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::expected<imaging::StillSource, std::string> decode_for_framing(const std::string& path_text) {
  const auto need = [](std::uint32_t w, std::uint32_t h) {
    // A longer side of 1400 gives 0.5; sides up to 700 give 1.0, so no enlargement is requested.
    // The 1u keeps a zero size from dividing by zero.
    return std::min(1.0, kDecodeSide / std::max({w, h, 1u}));
  };
  return imaging::decode_still_reduced(platform::path_from_utf8(path_text), need);
}

std::expected<ProductFraming, std::string> frame_photo(const std::string& path_text) {
  auto still = decode_for_framing(path_text);
  if (!still) return std::unexpected(still.error());
  // The reduction turns reduced pixels into full ones: at 8, x = 20 in the small picture becomes
  // 160.
  return find_product_box(still->picture, static_cast<double>(still->reduction));
}

bridge::Reply run_find_product_boxes(const bridge::Args& args, bridge::EventSink&) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  bridge::Json reply = bridge::Json::array();
  for (const std::string& path : *paths) {
    bridge::Json record = bridge::Json::object();
    const auto framing = frame_photo(path);
    // The box can be null while the background is set, when the backdrop is plain but no product
    // stands out.
    record["box"] = framing && framing->box ? box_json(*framing->box) : bridge::Json(nullptr);
    record["background"] = framing && framing->background
                               ? bridge::Json(colour_text(*framing->background))
                               : bridge::Json(nullptr);
    record["error"] = framing ? bridge::Json(nullptr) : bridge::Json(framing.error());
    reply.push_back(std::move(record));
  }
  return reply;
}

}  // namespace quillo::framing
