#include "animation/gif_build.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "bridge/cancel.h"
#include "bridge/request_reader.h"
#include "imaging/picture.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/geometry/render.h"
#include "imaging/geometry/resample.h"
#include "imaging/source.h"
#include "imaging/temp_output.h"
#include "platform/paths.h"

namespace quillo::animation {

namespace {

constexpr const char* kNoScenes = "남길 사진이 없습니다. 최소 1장은 선택해 주세요.";
constexpr const char* kOutputIsScene =
    "저장할 파일이 장면으로 쓰인 사진과 같습니다. 다른 이름을 골라 주세요.";
constexpr const char* kProgressEvent = "gif-build-progress";
constexpr const char* kFileCreateFailed = "파일 생성 실패: ";
constexpr const char* kNoMemory =
    "메모리가 부족합니다. 캔버스를 줄이거나 장면을 나눠 만들어 주세요.";
constexpr const char* kCancelledBefore = "취소됨: ";
constexpr const char* kCancelledAfter = "장에서 멈췄습니다. 파일은 만들지 않았습니다.";

constexpr std::uint8_t kBuildQuality = 85;
constexpr std::uint32_t kMinSceneDelayMs = 20;
constexpr double kMinZoom = 0.2;
constexpr double kMaxZoom = 8;
constexpr double kMaxOffset = 1.5;
// Each scene in flight holds a decoded picture and a canvas, so even a
// machine with many threads keeps only a few.
constexpr int kMaxScenesInFlight = 6;

using bridge::Json;
namespace fs = std::filesystem;

// ---- request reading -------------------------------------------------------

GifBuildFrame read_frame(const bridge::RequestReader& r) {
  GifBuildFrame frame;
  frame.path = r.string("path");
  frame.delay_ms = r.u32("delayMs");
  frame.scale = r.optional_number("scale");
  frame.x = r.optional_number("x");
  frame.y = r.optional_number("y");
  return frame;
}

GifBuildReq read_req(const bridge::RequestReader& r) {
  GifBuildReq req;
  req.out_path = r.string("outPath");
  req.frames = r.list("frames", read_frame);
  req.width = r.u32("width");
  req.height = r.u32("height");
  req.pad_color = r.optional_string("padColor");
  req.format = r.optional_string("format");
  return req;
}

// ---- placement -------------------------------------------------------------

// Nearest, halves away from zero, limited to what a picture side can be.
std::uint32_t scaled_side(double v) {
  const double r = std::round(v);
  if (!(r >= 1)) return 1;  // also catches NaN
  if (r > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// Clipping along one axis: first visible source index, target start, count.
struct Span {
  std::uint32_t src = 0;
  std::uint32_t dst = 0;
  std::uint32_t count = 0;
};

Span clip(std::int64_t start, std::uint32_t length, std::uint32_t canvas) {
  const std::int64_t src = start < 0 ? -start : 0;
  const std::int64_t dst = std::max<std::int64_t>(start, 0);
  const std::int64_t count =
      std::min<std::int64_t>(static_cast<std::int64_t>(canvas) - dst, length - src);
  if (count <= 0) return {};
  return {static_cast<std::uint32_t>(src), static_cast<std::uint32_t>(dst),
          static_cast<std::uint32_t>(count)};
}

// ---- painting --------------------------------------------------------------

imaging::Picture pad_canvas(std::uint32_t width, std::uint32_t height, imaging::Rgba pad) {
  imaging::Picture canvas = imaging::make_rgba(width, height);
  std::uint8_t* p = canvas.data.data();
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    p[0] = pad.r;
    p[1] = pad.g;
    p[2] = pad.b;
    p[3] = 255;
  }
  return canvas;
}

// Source over an opaque canvas: the canvas stays opaque, so only colour
// is mixed, exactly in integers and truncated as the thumbnail renderer
// does. rgba is the visible part only, copy_width x copy_height.
void composite(imaging::Picture& canvas, const imaging::Picture& rgba, const ScenePlacement& at) {
  for (std::uint32_t row = 0; row < at.copy_height; ++row) {
    const std::uint8_t* s = rgba.data.data() + static_cast<std::size_t>(row) * rgba.width * 4;
    std::uint8_t* d = canvas.data.data() +
                      (static_cast<std::size_t>(at.dst_y + row) * canvas.width + at.dst_x) * 4;
    for (std::uint32_t col = 0; col < at.copy_width; ++col, s += 4, d += 4) {
      const unsigned a = s[3];
      if (a == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      } else if (a != 0) {
        for (int c = 0; c < 3; ++c) {
          d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255u - a)) / 255u);
        }
      }
    }
  }
}

// Only the part of the scaled picture that lands on the canvas is
// resampled, so a scene zoomed far past the canvas costs no more than the
// canvas.
imaging::Picture paint_scene(const imaging::Picture& picture, const GifBuildFrame& frame,
                             std::uint32_t width, std::uint32_t height, imaging::Rgba pad) {
  imaging::Picture canvas = pad_canvas(width, height, pad);
  const ScenePlacement at =
      place_scene(picture.width, picture.height, width, height, frame.scale, frame.x, frame.y);
  if (!at.visible()) return canvas;
  const imaging::PixelRect whole{0, 0, picture.width, picture.height};
  const imaging::PixelRect window{at.src_x, at.src_y, at.copy_width, at.copy_height};
  const imaging::Picture rgba =
      imaging::to_rgba8(imaging::resample(picture, whole, at.width, at.height, window));
  if (rgba.width == at.copy_width && rgba.height == at.copy_height) composite(canvas, rgba, at);
  return canvas;
}

// Saving a GIF over one of its own scenes replaces that photo with the
// animation, which is never what the user meant.
bool output_is_a_scene(const GifBuildReq& req) {
  std::error_code ec;
  const fs::path out = platform::path_from_utf8(req.out_path);
  if (!fs::exists(out, ec)) return false;
  for (const GifBuildFrame& frame : req.frames) {
    if (fs::equivalent(out, platform::path_from_utf8(frame.path), ec)) return true;
  }
  return false;
}

}  // namespace

std::expected<GifBuildReq, std::string> read_gif_build_req(const bridge::Args& args) {
  const bridge::RequestReader r(args);
  GifBuildReq req = r.object("req", read_req);
  return r.result(std::move(req));
}

AnimationFormat build_format(const std::optional<std::string>& format) {
  return format && *format == "webp" ? AnimationFormat::WebP : AnimationFormat::Gif;
}

std::uint32_t scene_delay_ms(std::uint32_t delay_ms) {
  return std::max(delay_ms, kMinSceneDelayMs);
}

ScenePlacement place_scene(std::uint32_t picture_width, std::uint32_t picture_height,
                           std::uint32_t canvas_width, std::uint32_t canvas_height,
                           std::optional<double> scale, std::optional<double> x,
                           std::optional<double> y) {
  const double cw = canvas_width;
  const double ch = canvas_height;
  const double fit = std::min(cw / std::max<std::uint32_t>(picture_width, 1),
                              ch / std::max<std::uint32_t>(picture_height, 1));
  const double zoom = std::clamp(scale.value_or(1.0), kMinZoom, kMaxZoom);

  ScenePlacement at;
  at.width = scaled_side(picture_width * fit * zoom);
  at.height = scaled_side(picture_height * fit * zoom);
  const double dx = std::clamp(x.value_or(0.0), -kMaxOffset, kMaxOffset);
  const double dy = std::clamp(y.value_or(0.0), -kMaxOffset, kMaxOffset);
  // Both terms are bounded by a few canvas or picture sides, well inside 64 bits.
  at.left = static_cast<std::int64_t>(std::round(dx * cw + (cw - at.width) * 0.5));
  at.top = static_cast<std::int64_t>(std::round(dy * ch + (ch - at.height) * 0.5));

  const Span h = clip(at.left, at.width, canvas_width);
  const Span v = clip(at.top, at.height, canvas_height);
  if (h.count == 0 || v.count == 0) return at;
  at.src_x = h.src;
  at.dst_x = h.dst;
  at.copy_width = h.count;
  at.src_y = v.src;
  at.dst_y = v.dst;
  at.copy_height = v.count;
  return at;
}

namespace {

std::size_t default_scenes_in_flight() {
  const int threads = tbb::this_task_arena::max_concurrency();
  return static_cast<std::size_t>(std::clamp(threads + 1, 2, kMaxScenesInFlight));
}

}  // namespace

std::expected<std::string, std::string> gif_build(const GifBuildReq& req, bridge::EventSink& events,
                                                  std::size_t scenes_in_flight) {
  if (req.frames.empty()) return std::unexpected(std::string(kNoScenes));
  const std::uint32_t width = std::max<std::uint32_t>(req.width, 1);
  const std::uint32_t height = std::max<std::uint32_t>(req.height, 1);
  const imaging::Rgba pad = imaging::parse_pad_color(req.pad_color);
  const AnimationFormat format = build_format(req.format);
  if (format == AnimationFormat::Gif && output_is_a_scene(req)) {
    return std::unexpected(std::string(kOutputIsScene));
  }

  // Every scene in flight holds a canvas of this size.
  if (!imaging::fits_memory(width, height, 4)) {
    return std::unexpected(imaging::PictureTooLarge(width, height).what());
  }

  // Written beside the target and moved over it only when whole: a build
  // that fails halfway leaves the file it would have replaced as it was.
  const fs::path out_path = platform::path_from_utf8(req.out_path);
  auto out = imaging::TempOutput::create(out_path);
  if (!out) return std::unexpected(out.error());
  imaging::remove_dead_leftovers(out_path.parent_path());
  auto encoder = AnimationEncoder::open(format, out->path(), width, height, kBuildQuality);
  if (!encoder) return std::unexpected(encoder.error());

  const std::uint64_t total = req.frames.size();
  const bridge::CancelCheck cancel;
  // Decoding, painting and the colour reduction of a scene need nothing but
  // the request; only writing it and reporting it go in playing order.
  auto prepare = [&](std::size_t i) -> std::expected<PreparedFrame, std::string> {
    try {
      imaging::Picture canvas;
      {
        auto picture = imaging::decode_still(platform::path_from_utf8(req.frames[i].path));
        if (!picture) return std::unexpected(picture.error());
        canvas = paint_scene(*picture, req.frames[i], width, height, pad);
      }
      return encoder->prepare(std::move(canvas.data));
    } catch (const std::bad_alloc&) {
      return std::unexpected(std::string(kNoMemory));
    } catch (const imaging::PictureTooLarge& e) {
      return std::unexpected(std::string(e.what()));
    }
  };
  std::optional<std::string> failure;
  std::uint64_t written = 0;
  auto commit = [&](std::size_t i, std::expected<PreparedFrame, std::string> frame) {
    if (cancel.requested()) return;
    if (!frame) {
      failure = std::move(frame.error());
      return;
    }
    auto added = encoder->add_prepared(std::move(*frame), scene_delay_ms(req.frames[i].delay_ms));
    if (!added) {
      failure = std::move(added.error());
      return;
    }
    Json progress = Json::object();
    written = i + 1;
    progress["done"] = written;
    progress["total"] = total;
    events.emit(kProgressEvent, progress);
  };

  if (scenes_in_flight == 0) scenes_in_flight = default_scenes_in_flight();
  if (scenes_in_flight == 1 || total == 1) {
    for (std::size_t i = 0; i < total && !failure && !cancel.requested(); ++i) commit(i, prepare(i));
  } else {
    // Scenes after a failed one are neither started nor written, so the file
    // and the events end exactly where the scene-after-scene build stops.
    std::atomic<bool> stopped{false};
    struct Scene {
      std::size_t index = 0;
      std::expected<PreparedFrame, std::string> frame;
    };
    std::size_t next = 0;
    auto next_scene = [&](tbb::flow_control& flow) -> std::size_t {
      if (next == total || stopped.load() || cancel.requested()) {
        flow.stop();
        return 0;
      }
      return next++;
    };
    auto prepare_scene = [&](std::size_t i) -> Scene {
      if (stopped.load() || cancel.requested()) return {i, std::unexpected(std::string())};
      return {i, prepare(i)};
    };
    auto write_scene = [&](Scene scene) {
      if (failure) return;
      commit(scene.index, std::move(scene.frame));
      if (failure) stopped.store(true);
    };
    try {
      tbb::parallel_pipeline(
          scenes_in_flight,
          tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order, next_scene) &
              tbb::make_filter<std::size_t, Scene>(tbb::filter_mode::parallel, prepare_scene) &
              tbb::make_filter<Scene, void>(tbb::filter_mode::serial_in_order, write_scene));
    } catch (const std::bad_alloc&) {
      if (!failure) failure = kNoMemory;
    }
  }
  if (failure) return std::unexpected(std::move(*failure));
  // A cancelled build writes nothing: the private file goes with `out`.
  if (written < total) {
    return std::unexpected(kCancelledBefore + std::to_string(written) + "/" +
                           std::to_string(total) + kCancelledAfter);
  }

  auto finished = encoder->finish();
  if (!finished) return std::unexpected(finished.error());
  if (auto placed = out->place(); !placed) return std::unexpected(kFileCreateFailed + placed.error());
  return req.out_path;
}

bridge::Reply run_gif_build(const bridge::Args& args, bridge::EventSink& events) {
  auto req = read_gif_build_req(args);
  if (!req) return std::unexpected(req.error());
  auto out = gif_build(*req, events);
  if (!out) return std::unexpected(out.error());
  return Json(*out);
}

}  // namespace quillo::animation
