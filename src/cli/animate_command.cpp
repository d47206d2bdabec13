// `animate`: builds an animation from files the way the animation workspace
// would, through the same commands, so a scripted build matches the page's.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "animation/images_load.h"
#include "animation/natural_order.h"
#include "bridge/command_table.h"
#include "cli/cancel_on_interrupt.h"
#include "cli/photo_paths.h"
#include "cli/progress_printer.h"
#include "cli/size_text.h"
#include "cli/subcommands.h"
#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::cli {

namespace {

// Limits only a canvas taken from the first scene. A size given with --size goes to gif_build as
// parsed, however large.
constexpr std::uint32_t kAutoMaxSide = 1280;
constexpr const char* kPadColor = "#ffffff";

// One frame on its way to gif_build. Photos are added with width and height 0, meaning not
// measured; only auto_size reads these two fields, and only from the first scene.
struct Scene {
  std::string src;
  std::uint32_t base_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Options {
  std::string out;
  std::string format = "gif";
  std::string size;
  // -1 stands for an absent --delay, which leaves every scene its own base_ms. The option's check
  // refuses negative input, so a user cannot type this value.
  std::int64_t delay_ms = -1;
  bool recursive = false;
  std::vector<std::string> files;
};

// Goes by the last four characters of the name and never opens the file, so "A.GIF" counts and a
// GIF named "a.png" is handled as a photo.
bool is_gif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".gif";
}

// Adds a scene for each frame of a gif_load reply, in the reply's order, so frames of several GIFs
// follow one another. A failed reply is printed and adds nothing.
bool append_scenes(const bridge::Reply& reply, std::vector<Scene>& scenes) {
  if (!reply) {
    std::fprintf(stderr, "%s\n", reply.error().c_str());
    return false;
  }
  for (const bridge::Json& frame : reply->at("frames")) {
    scenes.push_back(
        {frame.at("srcPath").get<std::string>(), frame.at("delayMs").get<std::uint32_t>(),
         frame.at("width").get<std::uint32_t>(), frame.at("height").get<std::uint32_t>()});
  }
  return true;
}

// The upright size of a photo scene, as image_info reports it.
bool measure_photo(Scene& scene) {
  bridge::NullEventSink quiet;
  const bridge::Reply reply =
      bridge::dispatch("image_info", {{"paths", bridge::Json::array({scene.src})}}, quiet);
  if (!reply) {
    std::fprintf(stderr, "%s\n", reply.error().c_str());
    return false;
  }
  const bridge::Json& info = reply->at(0);
  // A problem with the photo itself can come back inside its entry while the reply as a whole
  // succeeds, so both levels are checked before the size is read.
  if (info.contains("error") && info.at("error").is_string()) {
    std::fprintf(stderr, "%s\n", info.at("error").get<std::string>().c_str());
    return false;
  }
  scene.width = info.at("width").get<std::uint32_t>();
  scene.height = info.at("height").get<std::uint32_t>();
  return true;
}

// The automatic canvas: the first scene's size, its longer side brought
// down to 1280.
std::pair<std::uint32_t, std::uint32_t> auto_size(const Scene& first) {
  // A side of 0 counts as 1, so the canvas never has an empty side. The floor in the lambda does
  // the same after scaling: 4000x3000 has f = 0.32 and gives 1280x960, while 5000x1 would round to
  // a height of 0 and is kept at 1.
  const std::uint32_t w = std::max<std::uint32_t>(first.width, 1);
  const std::uint32_t h = std::max<std::uint32_t>(first.height, 1);
  const std::uint32_t longer = std::max(w, h);
  if (longer <= kAutoMaxSide) return {w, h};
  const double f = static_cast<double>(kAutoMaxSide) / longer;
  const auto side = [f](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * f)));
  };
  return {side(w), side(h)};
}

// Works in stages: check the size, expand and split the files, collect scenes, settle the canvas,
// then build. Each stage returns its exit code at the first failure, so gif_build is not called
// unless all inputs passed.
int run_animate(const Options& options) {
  // Zero means not chosen yet, and the automatic canvas steps in when either side is still zero
  // after --size was read.
  std::uint32_t width = 0, height = 0;
  if (!options.size.empty()) {
    const auto size = parse_size(options.size);
    if (!size) {
      std::fprintf(stderr, "--size 는 가로x세로 (예: 1000x1000) 로 적어 주세요.\n");
      return kExitBadUsage;
    }
    width = size->width;
    height = size->height;
  }

  const auto files = expand_photo_paths(options.files, options.recursive, options.out, stderr);
  if (!files) {
    std::fprintf(stderr, "%s\n", files.error().c_str());
    return kExitBadUsage;
  }
  std::vector<std::string> gifs, photos;
  // The split puts every GIF ahead of every photo, whatever order they were given in. GIFs keep
  // the order of the expanded list and photos are sorted by name, so "b.png a.png c.gif" plays
  // c.gif, a.png, b.png.
  for (const std::string& file : *files) (is_gif(file) ? gifs : photos).push_back(file);
  photos = animation::natural_sort_by_name(std::move(photos));

  bridge::NullEventSink quiet;
  std::vector<Scene> scenes;
  for (const std::string& gif : gifs) {
    std::fprintf(stderr, "GIF 읽는 중… %s\n", gif.c_str());
    if (!append_scenes(bridge::dispatch("gif_load", {{"path", gif}}, quiet), scenes))
      return kExitSomeFailed;
  }
  // The page loads photos with images_load for its previews; a build reads
  // the photo files themselves, so the command line skips the previews (and
  // decoding every photo twice) and hands gif_build the same scenes the page
  // would. Every file is looked at first, so a mistyped name stops the run
  // before the output is touched.
  for (const std::string& photo : photos) {
    if (auto ok = imaging::check_size(platform::path_from_utf8(photo)); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().c_str());
      return kExitSomeFailed;
    }
    scenes.push_back({photo, animation::kPhotoSceneMs, 0, 0});
  }

  if (width == 0 || height == 0) {
    // Only the automatic canvas needs a photo's size, and only the first's.
    if (gifs.empty() && !measure_photo(scenes.front())) return kExitSomeFailed;
    // A scene from gif_load already carries its size; a leading photo without any GIF got its size
    // from measure_photo just above.
    std::tie(width, height) = auto_size(scenes.front());
  }

  bridge::Json frames = bridge::Json::array();
  for (const Scene& scene : scenes) {
    // A given --delay replaces the time of every scene, GIF frames included. The 64-bit type holds
    // both the -1 marker and a full 32-bit time. The clamp below then raises short times, so
    // --delay 0 or 5 is sent as 20.
    const std::int64_t ms = options.delay_ms >= 0 ? options.delay_ms : scene.base_ms;
    frames.push_back({{"path", scene.src},
                      {"delayMs", std::clamp<std::int64_t>(ms, 20, 0xFFFFFFFF)},
                      {"scale", 1},
                      {"x", 0},
                      {"y", 0}});
  }
  bridge::Json req = bridge::Json::object();
  req["outPath"] = options.out;
  req["frames"] = std::move(frames);
  req["width"] = width;
  req["height"] = height;
  req["padColor"] = kPadColor;
  req["format"] = options.format;

  bridge::Reply reply;
  bool interrupted = false;
  {
    // The block ends the Ctrl+C handling and the progress display before the result is printed.
    // The flag is copied out because the guard is gone by the time the exit code is chosen.
    const CancelOnInterrupt interrupt;
    ProgressPrinter progress("gif-build-progress", options.format == "webp" ? "WebP" : "GIF");
    reply = bridge::dispatch("gif_build", {{"req", std::move(req)}}, progress);
    interrupted = interrupt.interrupted();
  }
  // An interrupt changes the exit code only when the build failed. If Ctrl+C came too late to stop
  // it, the file was built and the run ends as a success.
  if (!reply) {
    std::fprintf(stderr, "%s\n", reply.error().c_str());
    return interrupted ? kInterruptedExit : kExitSomeFailed;
  }
  // The reply's text goes to stdout, while the notes and errors printed here go to stderr, so a
  // script can capture the result alone.
  std::printf("%s\n", reply->get<std::string>().c_str());
  return kExitAllSaved;
}

}  // namespace

void add_animate_command(CLI::App& app, int& exit_code) {
  auto* sub = app.add_subcommand("animate", "Build an animated GIF or WebP from GIFs and photos");
  // The options write into this object while the command line is parsed, after this function has
  // returned. The callback's copy of the pointer keeps it alive; exit_code is held by reference,
  // so the caller's variable must outlive the parse.
  auto options = std::make_shared<Options>();
  sub->add_option("--out", options->out, "Output file")->required();
  sub->add_option("--format", options->format, "gif or webp")
      ->check(CLI::IsMember({"gif", "webp"}));
  sub->add_option("--size", options->size, "Canvas WxH; automatic when absent");
  sub->add_option("--delay", options->delay_ms, "Display time of every scene in ms")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--recursive", options->recursive, "Also take the pictures in sub-folders");
  sub->add_option("FILE", options->files,
                  "GIF files and photos, or folders standing for those in them")
      ->required();
  sub->footer(kExitCodesHelp);
  sub->callback([options, &exit_code] { exit_code = run_animate(*options); });
}

}  // namespace quillo::cli
