#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "animation/animation_encoder.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "bridge/json.h"

namespace quillo::animation {

// One scene of the build request, in playing order.
struct GifBuildFrame {
  std::string path;
  std::uint32_t delay_ms = 0;
  std::optional<double> scale;  // zoom over the fitted size
  std::optional<double> x;      // offset as a fraction of the canvas width
  std::optional<double> y;      // offset as a fraction of the canvas height
};

struct GifBuildReq {
  std::string out_path;
  std::vector<GifBuildFrame> frames;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> pad_color;
  std::optional<std::string> format;
};

// Reads the `req` argument strictly: a missing key or a wrong JSON type
// anywhere in it gives the argument error, with the path of the bad value.
std::expected<GifBuildReq, std::string> read_gif_build_req(const bridge::Args& args);

// Exactly "webp" selects WebP; anything else GIF.
AnimationFormat build_format(const std::optional<std::string>& format);

// Shorter display times are raised to what the encoders promise to play.
std::uint32_t scene_delay_ms(std::uint32_t delay_ms);

// Where a picture lands on the canvas: its scaled size, its top-left corner
// (may lie off the canvas), and the part that survives clipping.
struct ScenePlacement {
  std::uint32_t width = 0;  // scaled picture
  std::uint32_t height = 0;
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::uint32_t src_x = 0;  // first visible column and row of the scaled picture
  std::uint32_t src_y = 0;
  std::uint32_t dst_x = 0;  // where that corner goes on the canvas
  std::uint32_t dst_y = 0;
  std::uint32_t copy_width = 0;  // 0 when nothing of the picture is on the canvas
  std::uint32_t copy_height = 0;
  bool visible() const { return copy_width > 0 && copy_height > 0; }
};

ScenePlacement place_scene(std::uint32_t picture_width, std::uint32_t picture_height,
                           std::uint32_t canvas_width, std::uint32_t canvas_height,
                           std::optional<double> scale, std::optional<double> x,
                           std::optional<double> y);

// Paints every scene and writes the animation; replies with the output path.
// Up to scenes_in_flight scenes are decoded, painted and colour-reduced at
// once on the task pool while the scene before them is written; writing and
// the progress events stay in playing order, so the file and the events are
// the same for every value. 1 builds scene after scene on the calling
// thread; 0 picks one more than the pool's threads (at most 6).
std::expected<std::string, std::string> gif_build(const GifBuildReq& req, bridge::EventSink& events,
                                                  std::size_t scenes_in_flight = 0);

bridge::Reply run_gif_build(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::animation
