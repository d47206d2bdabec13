/*
 * Tests the animation build from the placement of one scene up to the whole gif_build command. A
 * request is put together as JSON and either dispatched as a command or parsed by read_req and
 * handed to gif_build, which lets a test choose how many scenes are in flight. Progress goes to a
 * sink that records it or answers it with a cancel, and finished files are decoded by the fixtures
 * to compare pixels and delays. Two rules run through the later tests: the number in flight
 * changes neither bytes nor events, and a failed or cancelled build leaves no partial output.
 */
#include "animation/gif_build.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "bridge/command_table.h"
#include "core/animation/animation_fixtures.h"
#include "imaging/source.h"

namespace quillo::animation {
namespace {

namespace fs = std::filesystem;
using bridge::Json;
using testing::Rgb;

TEST(ScenePlacement, FitZoomOffsetClampsAndRounding) {
  struct Case {
    const char* name;
    std::uint32_t pw, ph, cw, ch;
    // Left empty, scale acts as 1 and the offsets as 0. The offsets are fractions of the canvas,
    // so 1.0 on a canvas of 100 moves the picture by 100 pixels.
    std::optional<double> scale, x, y;
    std::uint32_t w, h;
    std::int64_t left, top;
  };
  // A row gives picture, canvas, scale, x and y, then the expected size and top left corner. In
  // the first, 4000 x 3000 fits 1280 x 1280 at 0.32, which makes 1280 x 960 and a top of (1280 -
  // 960) / 2 = 160.
  const Case cases[] = {
      {"photo letterboxed", 4000, 3000, 1280, 1280, 1.0, {}, {}, 1280, 960, 0, 160},
      {"scale 10 is 8", 100, 100, 100, 100, 10.0, {}, {}, 800, 800, -350, -350},
      {"scale 0.1 is 0.2", 100, 100, 100, 100, 0.1, {}, {}, 20, 20, 40, 40},
      {"x 3 is 1.5", 100, 100, 100, 100, {}, 3.0, {}, 100, 100, 150, 0},
      {"y -9 is -1.5", 100, 100, 100, 100, {}, {}, -9.0, 100, 100, 0, -150},
      {"x 1 moves one canvas", 50, 50, 100, 100, {}, 1.0, {}, 100, 100, 100, 0},
      {"halves round away from zero", 8, 5, 4, 4, {}, {}, {}, 4, 3, 0, 1},
      {"negative half rounds away", 2, 2, 4, 4, 0.25, -0.5, {}, 1, 1, -1, 2},
      {"tiny scene still one pixel", 1, 100000, 10, 10, 0.2, {}, {}, 1, 2, 5, 4},
  };
  for (const Case& c : cases) {
    // The corner is worked out from the rounded size. In the negative half row the fit of 2 times
    // 0.25 gives 0.5, rounded to 1 pixel, and the left edge is (4 - 1) / 2 - 0.5 * 4 = -0.5,
    // rounded to -1. The unrounded 0.5 would give -0.25 and so 0.
    const ScenePlacement at = place_scene(c.pw, c.ph, c.cw, c.ch, c.scale, c.x, c.y);
    EXPECT_EQ(at.width, c.w) << c.name;
    EXPECT_EQ(at.height, c.h) << c.name;
    EXPECT_EQ(at.left, c.left) << c.name;
    EXPECT_EQ(at.top, c.top) << c.name;
  }
}

TEST(ScenePlacement, ClippingToTheCanvas) {
  // 800 x 800 centred on 100 x 100: only the middle shows.
  ScenePlacement at = place_scene(100, 100, 100, 100, 8.0, {}, {});
  // The corner lies at (100 - 800) / 2 = -350, so the first 350 columns and rows are skipped in
  // the source and the copy starts at the canvas edge.
  EXPECT_EQ(at.src_x, 350u);
  EXPECT_EQ(at.src_y, 350u);
  EXPECT_EQ(at.dst_x, 0u);
  EXPECT_EQ(at.dst_y, 0u);
  EXPECT_EQ(at.copy_width, 100u);
  EXPECT_EQ(at.copy_height, 100u);

  // Pushed right by 0.75 canvas: the left quarter of the picture shows at 75.
  at = place_scene(100, 100, 100, 100, {}, 0.75, {});
  EXPECT_EQ(at.src_x, 0u);
  EXPECT_EQ(at.dst_x, 75u);
  EXPECT_EQ(at.copy_width, 25u);
  EXPECT_TRUE(at.visible());

  // Pushed fully off either side.
  EXPECT_FALSE(place_scene(100, 100, 100, 100, {}, 1.5, {}).visible());
  EXPECT_FALSE(place_scene(100, 100, 100, 100, {}, -1.5, {}).visible());
  // A y of 1.0 puts the top at row 100, the first one past the canvas, so a picture that only
  // touches the edge already counts as hidden.
  EXPECT_FALSE(place_scene(100, 100, 100, 100, {}, {}, 1.0).visible());
}

TEST(BuildRules, FormatAndDelay) {
  // Only this exact word selects WebP. Another case, a leading space, an empty word or no word at
  // all falls back to GIF without an error.
  EXPECT_EQ(build_format(std::string("webp")), AnimationFormat::WebP);
  for (const char* other : {"WebP", "WEBP", "gif", "", " webp"}) {
    EXPECT_EQ(build_format(std::string(other)), AnimationFormat::Gif) << other;
  }
  EXPECT_EQ(build_format(std::nullopt), AnimationFormat::Gif);
  // Delays below 20 ms rise to 20; longer ones pass through unchanged, with no rounding to
  // hundredths at this stage.
  const std::pair<std::uint32_t, std::uint32_t> delays[] = {{0, 20}, {15, 20}, {20, 20}, {33, 33}};
  for (auto [in, want] : delays) EXPECT_EQ(scene_delay_ms(in), want) << in;
}

// Keeps a copy of each event's name and payload in order of arrival, so tests can check both the
// count and the sequence.
class RecordingSink final : public bridge::EventSink {
 public:
  bool emit(std::string_view event, const Json& payload) override {
    events.push_back({std::string(event), payload});
    return false;  // a page that went away must not stop the build
  }
  std::vector<std::pair<std::string, Json>> events;
};

class GifBuildTest : public testing::TempDirTest {
 protected:
  // extra is merged last, so it can add optional fields such as x and scale or overwrite the two
  // set here.
  Json scene(const fs::path& file, std::uint32_t delay, Json extra = Json::object()) {
    Json f = {{"path", file.string()}, {"delayMs", delay}};
    for (auto& [key, value] : extra.items()) f[key] = value;
    return f;
  }
  // Merges extra the same way at the top level, for padColor, format or a key the command does not
  // know.
  Json request(const fs::path& out, Json frames, std::uint32_t w, std::uint32_t h,
               Json extra = Json::object()) {
    Json req = {
        {"outPath", out.string()}, {"frames", std::move(frames)}, {"width", w}, {"height", h}};
    for (auto& [key, value] : extra.items()) req[key] = value;
    return req;
  }
  // Goes through the command table, so argument parsing and the reply are tested together with the
  // build. The number of scenes in flight is left to the command.
  bridge::Reply build(const Json& req) {
    return bridge::dispatch("gif_build", {{"req", req}}, sink);
  }
  // The request as gif_build reads it from its `req` argument.
  std::expected<GifBuildReq, std::string> read_req(const Json& req) {
    // Wrapped under req just as build does it, but stops after parsing, so a test can run the same
    // request several times with its own sink and in_flight.
    const Json args = {{"req", req}};
    return read_gif_build_req(bridge::Args("gif_build", args));
  }

  // Not emptied between builds, so event counts add up when one test calls build more than once.
  RecordingSink sink;
};

TEST_F(GifBuildTest, ThreeScenesReportProgressThenReplyWithDelays) {
  const auto red = path("red.png"), green = path("green.png"), blue = path("blue.png");
  testing::write_png(testing::solid(8, 8, {255, 0, 0}), red);
  testing::write_png(testing::solid(8, 8, {0, 255, 0}), green);
  testing::write_png(testing::solid(8, 8, {0, 0, 255}), blue);
  // The out folder does not exist yet; the build has to create it.
  const auto out = path("out/anim.gif");
  // The unknown key must be ignored, not refused.
  const bridge::Reply reply = build(
      request(out, {scene(red, 0), scene(green, 15), scene(blue, 33)}, 8, 8, {{"unknown", true}}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, out.string());

  ASSERT_EQ(sink.events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sink.events[i].first, "gif-build-progress");
    // The payload is compared as text, so an extra field would fail as well.
    EXPECT_EQ(sink.events[i].second.dump(), "{\"done\":" + std::to_string(i + 1) + ",\"total\":3}");
  }

  const testing::Decoded gif = testing::read_gif(out);
  EXPECT_EQ(gif.width, 8);
  EXPECT_EQ(gif.height, 8);
  ASSERT_EQ(gif.frames.size(), 3u);
  // 0 and 15 ms rise to the floor of 20. 33 ms is kept by the build, but GIF stores hundredths, so
  // it becomes 3 and reads back as 30.
  const int want_delays[] = {20, 20, 30};
  const Rgb want_colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gif.frames[i].delay_ms, want_delays[i]) << i;
    EXPECT_TRUE(testing::near(gif.at(i, 4, 4), want_colors[i])) << i << " " << gif.at(i, 4, 4);
  }
}

TEST_F(GifBuildTest, LetterboxedPhotoWithPadBands) {
  // 400 x 300 on 128 x 128: drawn 128 x 96 from row 16, pad above and below.
  const auto photo = path("photo.png");
  testing::write_png(testing::solid(400, 300, {30, 90, 200}), photo);
  const auto out = path("box.gif");
  ASSERT_TRUE(build(request(out, {scene(photo, 100)}, 128, 128, {{"padColor", "#102030"}})));
  const testing::Decoded gif = testing::read_gif(out);
  ASSERT_EQ(gif.frames.size(), 1u);
  const Rgb pad{0x10, 0x20, 0x30}, picture{30, 90, 200};
  // The picture takes rows 16 to 111, since 16 + 96 = 112. The rows tested lie directly on either
  // side of both edges, so a shift by one row would fail.
  for (int y : {0, 15, 112, 127}) EXPECT_TRUE(testing::near(gif.at(0, 64, y), pad)) << y;
  for (int y : {16, 64, 111}) EXPECT_TRUE(testing::near(gif.at(0, 64, y), picture)) << y;
  // The first and last columns are picture too: the photo fills the full width and gets no bands
  // at the sides.
  EXPECT_TRUE(testing::near(gif.at(0, 0, 64), picture));
  EXPECT_TRUE(testing::near(gif.at(0, 127, 64), picture));
}

TEST_F(GifBuildTest, ZeroCanvasBuildsOnePixel) {
  const auto photo = path("p.png");
  testing::write_png(testing::solid(5, 3, {0, 0, 0}), photo);
  const auto out = path("dot.gif");
  // Both sides rise from 0 to 1. The 5 x 3 photo then fits at 0.2, giving 1 x 0.6, which rounds to
  // one full pixel, so no pad shows.
  ASSERT_TRUE(build(request(out, {scene(photo, 50)}, 0, 0)));
  const testing::Decoded gif = testing::read_gif(out);
  EXPECT_EQ(gif.width, 1);
  EXPECT_EQ(gif.height, 1);
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.at(0, 0, 0), (Rgb{0, 0, 0}));
}

TEST_F(GifBuildTest, OffCanvasSceneIsBarePadAndNullPadIsWhite) {
  const auto photo = path("p.png");
  testing::write_png(testing::solid(16, 16, {0, 0, 0}), photo);
  const auto out = path("off.gif");
  // An x of 1.5 moves the first scene wholly past the right edge. That is not an error: the scene
  // still takes up its frame, filled with pad alone.
  ASSERT_TRUE(build(
      request(out, {scene(photo, 100, {{"x", 1.5}, {"scale", 1}}), scene(photo, 100, {{"x", 0.5}})},
              16, 16, {{"padColor", nullptr}})));
  const testing::Decoded gif = testing::read_gif(out);
  ASSERT_EQ(gif.frames.size(), 2u);
  for (const Rgb& px : gif.frames[0].pixels) ASSERT_EQ(px, (Rgb{255, 255, 255}));
  // Half a canvas to the right: left half pad, right half picture.
  EXPECT_EQ(gif.at(1, 7, 8), (Rgb{255, 255, 255}));
  // Half of 16 is 8, so column 7 is the last of the pad and column 8 the first of the picture.
  EXPECT_EQ(gif.at(1, 8, 8), (Rgb{0, 0, 0}));
}

TEST_F(GifBuildTest, FormatWordMustBeExactlyLowerCaseWebp) {
  const auto a = path("a.png"), b = path("b.png");
  testing::write_png(testing::solid(8, 8, {250, 250, 0}), a);
  testing::write_png(testing::solid(8, 8, {0, 250, 250}), b);
  const auto capital = path("capital.webp");
  const auto lower = path("lower.webp");
  ASSERT_TRUE(build(request(capital, {scene(a, 40)}, 8, 8, {{"format", "WebP"}})));
  ASSERT_TRUE(build(request(lower, {scene(a, 40), scene(b, 15)}, 8, 8, {{"format", "webp"}})));
  // The file name ends in .webp, yet the contents are GIF: the format word decides, not the
  // extension.
  EXPECT_TRUE(testing::read_bytes(capital).starts_with("GIF89a"));
  const std::string webp = testing::read_bytes(lower);
  // Covers the 12 bytes read below: RIFF, a four-byte length, then WEBP.
  ASSERT_GE(webp.size(), 12u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  const testing::Decoded decoded = testing::read_webp(lower);
  ASSERT_EQ(decoded.frames.size(), 2u);
  EXPECT_EQ(decoded.frames[0].delay_ms, 40);
  // 15 ms rises to the same 20 ms floor as in a GIF.
  EXPECT_EQ(decoded.frames[1].delay_ms, 20);
  EXPECT_TRUE(testing::near(decoded.at(0, 4, 4), {250, 250, 0}));
  EXPECT_TRUE(testing::near(decoded.at(1, 4, 4), {0, 250, 250}));
}

TEST_F(GifBuildTest, TransparencyShowsThePadInBothFormats) {
  // Left half clear, right half half-covered red, over a blue pad.
  const auto photo = path("alpha.png");
  testing::write_png(
      testing::make_picture(
          16, 16,
          [](std::uint32_t x, std::uint32_t) {
            // An alpha of 128 out of 255 lets about half the pad through: red becomes 128 and the
            // blue beneath 255 - 128 = 127, the colour expected below.
            return std::array<std::uint8_t, 4>{255, 0, 0, std::uint8_t(x < 8 ? 0 : 128)};
          }),
      photo);
  for (const char* format : {"gif", "webp"}) {
    const auto out = path(std::string("alpha.") + format);
    ASSERT_TRUE(build(
        request(out, {scene(photo, 100)}, 16, 16, {{"padColor", "#0000ff"}, {"format", format}})));
    const testing::Decoded d =
        std::string(format) == "gif" ? testing::read_gif(out) : testing::read_webp(out);
    ASSERT_EQ(d.frames.size(), 1u) << format;
    // Columns 2 and 13 lie well away from the edge at column 8, where lossy WebP may blend the two
    // halves.
    EXPECT_TRUE(testing::near(d.at(0, 2, 8), {0, 0, 255})) << format << " " << d.at(0, 2, 8);
    EXPECT_TRUE(testing::near(d.at(0, 13, 8), {128, 0, 127}, 16))
        << format << " " << d.at(0, 13, 8);
  }
}

TEST_F(GifBuildTest, MalformedRequestsAreArgumentErrorsAndWriteNothing) {
  const auto out = path("never.gif");
  // The scene file does not exist, so a request that got past parsing would fail with a decoder
  // message instead of one naming the argument.
  const Json good = request(out, {scene(path("x.png"), 10)}, 4, 4);
  struct Case {
    const char* name;
    Json args;
  };
  // This helper and the two after it copy the good request and change one field, so that field is
  // the only difference from a well-formed request.
  auto with = [&](const char* key, Json value) {
    Json req = good;
    req[key] = std::move(value);
    return Json{{"req", req}};
  };
  auto with_frame = [&](const char* key, Json value) {
    Json req = good;
    req["frames"][0][key] = std::move(value);
    return Json{{"req", req}};
  };
  auto without = [&](const char* key) {
    Json req = good;
    req.erase(key);
    return Json{{"req", req}};
  };
  const Case cases[] = {
      {"no req wrapper", good},
      {"req not an object", {{"req", "x"}}},
      {"outPath missing", without("outPath")},
      {"frames missing", without("frames")},
      {"frames not a list", with("frames", Json::object())},
      {"width negative", with("width", -1)},
      {"width fractional", with("width", 1.5)},
      {"height beyond 32 bits", with("height", 4294967296ull)},
      {"padColor a number", with("padColor", 3)},
      {"format a bool", with("format", true)},
      {"frame path missing",
       [&] {
         Json req = good;
         req["frames"][0].erase("path");
         return Json{{"req", req}};
       }()},
      {"delayMs a string", with_frame("delayMs", "100")},
      {"scale a string", with_frame("scale", "2")},
      {"frame not an object", with("frames", Json::array({1}))},
  };
  for (const Case& c : cases) {
    const bridge::Reply reply = bridge::dispatch("gif_build", c.args, sink);
    ASSERT_FALSE(reply) << c.name;
    // The message has to name both the argument and the command, even when the fault sits deep
    // inside a frame.
    EXPECT_NE(reply.error().find("`req`"), std::string::npos) << c.name << ": " << reply.error();
    EXPECT_NE(reply.error().find("`gif_build`"), std::string::npos) << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(GifBuildTest, CommandFailures) {
  const auto out = path("fail.gif");
  // An empty list is well formed and passes parsing; the command itself refuses it, with a text
  // meant for the user.
  bridge::Reply reply = build(request(out, Json::array(), 4, 4));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "남길 사진이 없습니다. 최소 1장은 선택해 주세요.");
  EXPECT_FALSE(fs::exists(out));

  // A missing second scene ends the build with the decoder's text; the first
  // scene was already reported, but no partial file is left.
  const auto good = path("good.png");
  testing::write_png(testing::solid(4, 4, {9, 9, 9}), good);
  const auto missing = path("missing.png");
  reply = build(request(out, {scene(good, 100), scene(missing, 100)}, 4, 4));
  ASSERT_FALSE(reply);
  // The expected text comes from decoding the same path directly, so the build must pass the
  // decoder's message on unchanged.
  EXPECT_EQ(reply.error(), imaging::decode_still(missing).error());
  // The empty request reported nothing, so this one event is the good first scene.
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_FALSE(fs::exists(out));
  // Besides the output itself, no file with the .quillo- prefix may stay behind in its folder.
  for (const auto& entry : fs::directory_iterator(out.parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".quillo-")) << entry.path();
  }

  // WebP size limit comes from the encoder before any scene is read.
  reply = build(request(path("huge.webp"), {scene(missing, 100)}, 16384, 1, {{"format", "webp"}}));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "WebP 규격상 16,383px 를 넘는 크기는 저장할 수 없습니다.");
}

// Scenes with far more than 256 colours, so every frame takes the full colour
// reduction, and no two alike.
fs::path write_busy_scene(const fs::path& file, std::uint32_t seed) {
  testing::write_png(
      testing::make_picture(48, 36,
                            [seed](std::uint32_t x, std::uint32_t y) {
                              // The product wraps in 32 bits and its high bits serve as repeatable
                              // noise: h >> 28 adds 0 to 15 to the green and h >> 24 fills the
                              // blue. The seed also shifts the red, and sums over 255 wrap in the
                              // casts.
                              const std::uint32_t h = (x * 73 + y * 151 + seed * 997) * 2654435761u;
                              return std::array<std::uint8_t, 4>{std::uint8_t(x * 5 + seed * 20),
                                                                 std::uint8_t(y * 7 + (h >> 28)),
                                                                 std::uint8_t(h >> 24), 255};
                            }),
      file);
  return file;
}

TEST_F(GifBuildTest, ScenesInFlightWriteTheSameFileAndReportInOrder) {
  Json frames = Json::array();
  for (std::uint32_t i = 0; i < 9; ++i) {
    const auto file = write_busy_scene(path("s" + std::to_string(i) + ".png"), i);
    // Scale runs from 1.0 to 1.8, x from 0 to 0.16 and the delay from 20 to 100 ms, so scenes
    // written in the wrong order would change the file.
    frames.push_back(scene(file, 20 + i * 10, {{"scale", 1.0 + i * 0.1}, {"x", i * 0.02}}));
  }
  for (const char* format : {"gif", "webp"}) {
    std::string reference;
    // 1 has to come first, because its output is the reference for the runs with more scenes in
    // flight.
    for (std::size_t in_flight : {1, 2, 4}) {
      const auto out = path("flight" + std::to_string(in_flight) + "." + format);
      auto req = read_req(request(out, frames, 40, 30, {{"format", format}}));
      ASSERT_TRUE(req) << req.error();
      RecordingSink events;
      auto built = gif_build(*req, events, in_flight);
      ASSERT_TRUE(built) << built.error();
      ASSERT_EQ(events.events.size(), 9u) << format << in_flight;
      for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(events.events[i].second.dump(),
                  "{\"done\":" + std::to_string(i + 1) + ",\"total\":9}")
            << format << " " << in_flight;
      const std::string bytes = testing::read_bytes(out);
      if (in_flight == 1) reference = bytes;
      EXPECT_EQ(bytes, reference) << format << " with " << in_flight << " scenes in flight";
    }
  }
}

TEST_F(GifBuildTest, FailureWithScenesInFlightStopsWhereTheSequentialBuildStops) {
  // Scene 4 cannot be read; the scenes after it are decoded ahead of time
  // but must never reach the file or the page.
  Json frames = Json::array();
  const auto missing = path("gone.png");
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Index 3 is the fourth scene, so exactly three events are expected, the last one 3 of 8,
    // whether one scene or four are in flight.
    const fs::path file =
        i == 3 ? missing : write_busy_scene(path("f" + std::to_string(i) + ".png"), i);
    frames.push_back(scene(file, 100));
  }
  std::string reference;
  for (std::size_t in_flight : {1, 4}) {
    const auto out = path("stop" + std::to_string(in_flight) + ".gif");
    auto req = read_req(request(out, frames, 48, 36));
    ASSERT_TRUE(req);
    RecordingSink events;
    auto built = gif_build(*req, events, in_flight);
    ASSERT_FALSE(built);
    // The error must be that of the missing scene, not of anything that happened to the scenes
    // decoded after it.
    EXPECT_EQ(built.error(), imaging::decode_still(missing).error());
    ASSERT_EQ(events.events.size(), 3u) << in_flight;
    EXPECT_EQ(events.events.back().second.dump(), "{\"done\":3,\"total\":8}");
    EXPECT_FALSE(fs::exists(out)) << in_flight;
  }

  // A WebP build that fails leaves no file, however far ahead it had got.
  const auto webp = path("stop.webp");
  auto req = read_req(request(webp, frames, 48, 36, {{"format", "webp"}}));
  ASSERT_TRUE(req);
  RecordingSink events;
  ASSERT_FALSE(gif_build(*req, events, 4));
  EXPECT_EQ(events.events.size(), 3u);
  EXPECT_FALSE(fs::exists(webp));
}

TEST_F(GifBuildTest, FailedBuildLeavesTheFileItWouldReplace) {
  const auto good = path("good.png");
  testing::write_png(testing::solid(4, 4, {9, 9, 9}), good);
  const auto missing = path("missing.png");
  for (const char* format : {"gif", "webp"}) {
    const auto out = path(std::string("keep.") + format);
    // The first build leaves a complete file. The second fails only at its second scene, when one
    // scene has already been encoded. A GIF encoder replaces the file at its path as soon as it
    // opens, so the build must keep it away from out until all scenes are in.
    ASSERT_TRUE(build(request(out, {scene(good, 100), scene(good, 100)}, 4, 4,
                              {{"format", format}})));
    const std::string before = testing::read_bytes(out);
    const bridge::Reply reply = build(
        request(out, {scene(good, 100), scene(missing, 100)}, 4, 4, {{"format", format}}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(testing::read_bytes(out), before) << format;
  }
}

TEST_F(GifBuildTest, CanvasOverTheMemoryBudgetFailsBeforeAnythingIsWritten) {
  const auto missing = path("missing.png");
  // Both canvases are within their format's own side limit, so the refusal has to come from the
  // area: at four bytes a pixel they take 1,600,000,000 and 1,073,610,756 bytes.
  for (const auto& [format, side] : {std::pair{"gif", 20000u}, std::pair{"webp", 16383u}}) {
    const auto out = path(std::string("big.") + format);
    // The scene is missing too, so getting the size message shows that the canvas is checked
    // before a scene is read.
    const bridge::Reply reply =
        build(request(out, Json::array({scene(missing, 100)}), side, side, {{"format", format}}));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("그림이 너무 큽니다 (")) << reply.error();
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(GifBuildTest, GifOverItsOwnSceneIsRefusedAndTheSceneKept) {
  const auto photo = path("keep.png");
  testing::write_png(testing::solid(4, 4, {1, 2, 3}), photo);
  const std::string before = testing::read_bytes(photo);
  // The output path is the scene's own file, so a build that went ahead would put an animation in
  // place of the source photo.
  const bridge::Reply reply = build(request(photo, {scene(photo, 100)}, 4, 4));
  ASSERT_FALSE(reply);
  EXPECT_EQ(testing::read_bytes(photo), before);
}

// What the page's "취소" does while the events arrive: the cancel command.
class CancellingSink final : public bridge::EventSink {
 public:
  // at is the done count on which the cancel is sent.
  explicit CancellingSink(std::uint64_t at) : at_(at) {}
  bool emit(std::string_view, const Json& payload) override {
    last = payload["done"].get<std::uint64_t>();
    // The cancel is dispatched before emit returns, so it falls after this scene was reported and
    // before the next one is.
    if (last == at_) {
      bridge::NullEventSink none;
      EXPECT_TRUE(bridge::dispatch("cancel_work", Json::object(), none));
    }
    // Reports success, so the stop can only come from the cancel command and not from the sink.
    return true;
  }
  std::uint64_t last = 0;

 private:
  std::uint64_t at_;
};

// A 200-scene build cancelled after scene 50, one scene at a time and with
// scenes in flight, in both formats: it stops there, says how far it got,
// and leaves neither the output nor its private file; the next build runs.
TEST_F(GifBuildTest, CancelStopsBeforeTheNextSceneAndWritesNothing) {
  const auto red = path("red.png"), blue = path("blue.png");
  testing::write_png(testing::solid(16, 16, {255, 0, 0}), red);
  testing::write_png(testing::solid(16, 16, {0, 0, 255}), blue);
  Json frames = Json::array();
  for (int i = 0; i < 200; ++i) frames.push_back(scene(i % 2 ? red : blue, 40));
  for (const char* format : {"gif", "webp"}) {
    for (std::size_t in_flight : {1, 4}) {
      // Each run gets its own folder, so the is_empty check finds a leftover of any name, not just
      // the output.
      const fs::path folder = path(std::string("cancel-") + format + std::to_string(in_flight));
      const fs::path out = folder / (std::string("anim.") + format);
      auto req = read_req(request(out, frames, 16, 16, {{"format", format}}));
      ASSERT_TRUE(req) << req.error();
      CancellingSink events(50);
      auto built = gif_build(*req, events, in_flight);
      ASSERT_FALSE(built) << format << in_flight;
      EXPECT_EQ(built.error(), "취소됨: 50/200장에서 멈췄습니다. 파일은 만들지 않았습니다.");
      // No event may follow the cancel, even when later scenes were already in flight.
      EXPECT_EQ(events.last, 50u);
      EXPECT_TRUE(fs::is_empty(folder)) << format << in_flight;

      // The same request runs again at once and must reach all 200 scenes: a cancel applies to the
      // build it stopped and does not carry over.
      RecordingSink again;
      ASSERT_TRUE(gif_build(*req, again, in_flight));
      EXPECT_EQ(again.events.size(), 200u);
      EXPECT_TRUE(fs::exists(out));
    }
  }
}

}  // namespace
}  // namespace quillo::animation
