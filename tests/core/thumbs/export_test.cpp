/*
 * Runs the export command from end to end, from the JSON request to the files on disk. Each test
 * writes small photos into a scratch folder, sends a request through bridge::dispatch() as the
 * page would, and checks three things against each other: the reply, the progress events and the
 * files. Requests of the wrong shape must be refused as a whole before any event or folder, while
 * a job that fails alone is listed in the reply and the others go on. The rest covers crops,
 * padding, size ceilings, animation, clashing names, leftovers of dead writers and cancelling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "animation/animation_encoder.h"
#include "bridge/command_table.h"
#include "core/cases.h"
#include "core/imaging/test_images.h"
#include "core/thumbs/export_fixtures.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/geometry/render.h"
#include "imaging/source.h"
#include "platform/paths.h"
#include "thumbs/export_job.h"
#include "thumbs/naming.h"

namespace quillo::thumbs {
namespace {

using bridge::Json;
using namespace export_fixtures;

// The two colours are far apart in red and in blue, so no tolerance used here can take one for the
// other.
constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kBlue{10, 40, 230};

Json channel(const std::string& name, std::uint32_t w, std::uint32_t h,
             const std::string& format = "png", int quality = 90) {
  return {{"name", name}, {"width", w}, {"height", h}, {"format", format}, {"quality", quality}};
}

// Going through dispatch() means that the reading of the arguments is tested along with the
// export.
bridge::Reply run(const Json& arguments, RecordingSink& sink) {
  return bridge::dispatch("export_thumbnails", arguments, sink);
}

// Private files end in .part while they are being written, so after a run any that are found were
// left behind. The folder must exist, or the iterator throws.
std::vector<fs::path> leftovers(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() == ".part") found.push_back(entry.path());
  }
  return found;
}

TEST(ExportRequest, BadShapesAreRefusedBeforeAnyFileOrEvent) {
  ScratchDir dir("shapes");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(8, 8, 4, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  // One photo and one channel in a valid request; each case below copies it and breaks a single
  // thing.
  const Json good = {{"items", Json::array({item(photo, {{"1:1", crop(0, 0, 8, 8)}})})},
                     {"channels", Json::array({channel("c", 4, 4)})},
                     {"outDir", out.string()},
                     {"naming", "prefix"}};
  // key is the top-level argument that the error must name, which is not always the field that was
  // broken: a bad curve is reported under items.
  struct Case {
    const char* what;
    const char* key;
    std::function<void(Json&)> spoil;
  };
  // The numbers sit just past their limits: 256 does not fit a byte, and 4294967296 is 2^32, the
  // first value beyond 32 bits. Fractions are refused and not rounded.
  const std::vector<Case> cases = {
      {"curve entry above 255", "items",
       [](Json& a) {
         a["items"][0]["curve"] = {0, 256};
       }},
      {"curve fraction", "items",
       [](Json& a) {
         a["items"][0]["curve"] = {0, 1.5};
       }},
      {"curve negative", "items", [](Json& a) { a["items"][0]["curve"] = {-1}; }},
      {"curve not a list", "items", [](Json& a) { a["items"][0]["curve"] = "flat"; }},
      {"crop field missing", "items", [](Json& a) { a["items"][0]["crops"]["1:1"].erase("h"); }},
      {"crop field text", "items", [](Json& a) { a["items"][0]["crops"]["1:1"]["x"] = "0"; }},
      {"crops missing", "items", [](Json& a) { a["items"][0].erase("crops"); }},
      {"zoom without dest", "items",
       [](Json& a) {
         a["items"][0]["zooms"] = Json::array({{{"src", crop(0, 0, 1, 1)}}});
       }},
      {"items not a list", "items", [](Json& a) { a["items"] = Json::object(); }},
      {"quality above 255", "channels", [](Json& a) { a["channels"][0]["quality"] = 256; }},
      {"quality fraction", "channels", [](Json& a) { a["channels"][0]["quality"] = 2.5; }},
      {"width negative", "channels", [](Json& a) { a["channels"][0]["width"] = -1; }},
      {"height beyond 32 bits", "channels",
       [](Json& a) { a["channels"][0]["height"] = 4294967296ull; }},
      {"format missing", "channels", [](Json& a) { a["channels"][0].erase("format"); }},
      {"outDir missing", "outDir", [](Json& a) { a.erase("outDir"); }},
      {"naming a number", "naming", [](Json& a) { a["naming"] = 3; }},
      {"padColor a number", "padColor", [](Json& a) { a["padColor"] = 5; }},
      {"animFormat a list", "animFormat", [](Json& a) { a["animFormat"] = Json::array(); }},
      // The bridge reads arguments first: a bad shape wins over an empty list.
      {"bad item with no channels", "items",
       [](Json& a) {
         a["items"][0]["curve"] = {300};
         a["channels"] = Json::array();
       }},
  };
  for (const Case& c : cases) {
    // A fresh copy for every case, so that the damage of one does not carry over to the next.
    Json arguments = good;
    c.spoil(arguments);
    RecordingSink sink;
    const bridge::Reply reply = run(arguments, sink);
    ASSERT_FALSE(reply) << c.what;
    // rfind() with position 0 looks only at the start of the text, so this checks the prefix and
    // leaves the detail after it free.
    EXPECT_EQ(reply.error().rfind(
                  "invalid args `" + std::string(c.key) + "` for command `export_thumbnails`", 0),
              0u)
        << c.what << ": " << reply.error();
    EXPECT_TRUE(sink.payloads.empty()) << c.what;
    // Even the output folder must not exist, which shows that the refusal came before anything was
    // created.
    EXPECT_FALSE(fs::exists(out)) << c.what;
  }

  // The same request unspoiled, with null curve, zooms and pad colour, goes through.
  Json arguments = good;
  arguments["items"][0]["curve"] = nullptr;
  arguments["items"][0]["zooms"] = nullptr;
  arguments["padColor"] = nullptr;
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["ok"], 1);
}

TEST(ExportRequest, ABadCeilingIsRefusedWithItsPath) {
  ScratchDir dir("ceiling-shapes");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(8, 8, 4, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  const Json good = {{"items", Json::array({item(photo)})},
                     {"channels", Json::array({channel("a", 4, 4), channel("b", 4, 4)})},
                     {"outDir", out.string()},
                     {"naming", "prefix"}};
  // These values go into the second channel, so the error has to name index 1. Even 1e12, a whole
  // number written as a floating-point value, is refused as not being an integer.
  const std::pair<const char*, Json> cases[] = {
      {"negative", -1},
      {"fractional", 1.5},
      {"huge", 1e12},
      {"beyond 64 bits", 1e30},
      {"text", "2MB"},
      {"a list", Json::array({1})},
      {"true", true},
  };
  for (const auto& [what, value] : cases) {
    Json arguments = good;
    arguments["channels"][1]["maxBytes"] = value;
    RecordingSink sink;
    const bridge::Reply reply = run(arguments, sink);
    ASSERT_FALSE(reply) << what;
    EXPECT_EQ(reply.error().rfind("invalid args `channels` for command `export_thumbnails`: "
                                  "channels[1].maxBytes: expected an integer",
                                  0),
              0u)
        << what << ": " << reply.error();
    EXPECT_TRUE(sink.payloads.empty()) << what;
    EXPECT_FALSE(fs::exists(out)) << what;
  }
  // Absent, null and 0 all mean no ceiling, as in requests made before it.
  for (const Json& none : {Json(nullptr), Json(0)}) {
    Json arguments = good;
    arguments["channels"][0]["maxBytes"] = none;
    RecordingSink sink;
    const bridge::Reply reply = run(arguments, sink);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["ok"], 2);
    EXPECT_EQ((*reply)["ceilings"], Json::array());
  }
}

// The first run has no ceilings and only measures; the second sets its ceilings from those sizes,
// so the test does not depend on how well the encoders compress.
TEST(ExportThumbnails, CeilingsLowerQualityMakePalettesOrFailEachJobCleanly) {
  ScratchDir dir("ceilings");
  std::vector<fs::path> photos;
  for (std::uint32_t seed : {1u, 2u}) {
    photos.push_back(dir.path() / ("p" + std::to_string(seed) + ".png"));
    // Noise barely compresses, which leaves the encoder something to save once a ceiling is set.
    write_png(photos.back(), noise(64, 64, seed));
  }
  const Json items = Json::array({item(photos[0]), item(photos[1])});
  const fs::path plain = dir.path() / "plain";
  RecordingSink first;
  const bridge::Reply unlimited =
      run({{"items", items},
           {"channels", Json::array({channel("j", 64, 64, "jpg", 90), channel("p", 64, 64)})},
           {"outDir", plain.string()},
           {"naming", "prefix"}},
          first);
  ASSERT_TRUE(unlimited) << unlimited.error();
  // The start values are the neutral ones for a maximum and a minimum, so the first file replaces
  // both.
  std::uint64_t largest_jpeg = 0, smallest_png = UINT64_MAX;
  for (const char* stem : {"p1", "p2"}) {
    largest_jpeg = std::max<std::uint64_t>(
        largest_jpeg, fs::file_size(plain / ("j_64x64_" + std::string(stem) + ".jpg")));
    smallest_png = std::min<std::uint64_t>(
        smallest_png, fs::file_size(plain / ("p_64x64_" + std::string(stem) + ".png")));
  }

  Json jpeg = channel("j", 64, 64, "jpg", 90);
  // One byte below the larger JPEG, so at least that one must be lowered; the other may already
  // fit.
  jpeg["maxBytes"] = largest_jpeg - 1;
  Json png = channel("p", 64, 64);
  // One byte below the smaller PNG, so both PNGs are too large and both need a palette.
  png["maxBytes"] = smallest_png - 1;
  Json tiny = channel("tiny", 64, 64, "jpg", 90);
  // The test counts on no 64 x 64 JPEG of noise fitting into 100 bytes, so both jobs of this
  // channel fail.
  tiny["maxBytes"] = 100;
  const fs::path out = dir.path() / "out";
  RecordingSink sink;
  const bridge::Reply reply =
      run({{"items", items},
           {"channels", Json::array({jpeg, channel("free", 64, 64, "jpg", 90), png, tiny})},
           {"outDir", out.string()},
           {"naming", "prefix"}},
          sink);
  ASSERT_TRUE(reply) << reply.error();
  // Two photos in four channels make 8 jobs. The two of tiny fail and the other 6 succeed, but all
  // 8 send a progress event.
  EXPECT_EQ((*reply)["total"], 8);
  EXPECT_EQ((*reply)["ok"], 6);
  ASSERT_EQ((*reply)["failed"].size(), 2u);
  for (const Json& failure : (*reply)["failed"]) {
    EXPECT_EQ(failure["channel"], "tiny");
    EXPECT_EQ(failure["error"].get<std::string>().rfind("파일 용량을 100B 이하로 줄일 수 없습니다: ", 0),
              0u)
        << failure["error"];
  }
  EXPECT_EQ(sink.payloads.size(), 8u);

  const Json& ceilings = (*reply)["ceilings"];
  // The channel called free has no ceiling and therefore no entry; the other three appear in the
  // order of the request.
  ASSERT_EQ(ceilings.size(), 3u);
  EXPECT_EQ(ceilings[0]["channel"], "j");
  EXPECT_EQ(ceilings[0]["maxBytes"], largest_jpeg - 1);
  // Only the larger photo is known to need it, so one or two may be lowered. The quality has to
  // end below the 90 asked for but not under 40.
  EXPECT_GE(ceilings[0]["lowered"], 1);
  EXPECT_GE(ceilings[0]["lowestQuality"], 40);
  EXPECT_LT(ceilings[0]["lowestQuality"], 90);
  EXPECT_EQ(ceilings[0]["palette"], Json::array());
  EXPECT_EQ(ceilings[1]["channel"], "p");
  EXPECT_EQ(ceilings[1]["lowered"], 0);
  // PNG has no quality to lower, so the count stays 0 and the quality null; the photos that were
  // given a palette are listed by path instead.
  EXPECT_EQ(ceilings[1]["lowestQuality"], nullptr);
  EXPECT_EQ(ceilings[1]["palette"], Json::array({photos[0].string(), photos[1].string()}));
  EXPECT_EQ(ceilings[2]["channel"], "tiny");
  // A job that fails does not count as lowered, even though its channel has an entry.
  EXPECT_EQ(ceilings[2]["lowered"], 0);

  std::set<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    written.insert(name);
    // The first letter of the file name tells the channel: j and p have the ceilings set above,
    // and files starting with f have none and are skipped.
    const std::uint64_t limit = name[0] == 'j' ? largest_jpeg - 1 : smallest_png - 1;
    if (name[0] != 'f') {
      EXPECT_LE(fs::file_size(entry.path()), limit) << name;
    }
  }
  // The complete set of names also proves that the failed jobs of tiny left no file.
  EXPECT_EQ(written, (std::set<std::string>{"j_64x64_p1.jpg", "j_64x64_p2.jpg",
                                            "free_64x64_p1.jpg", "free_64x64_p2.jpg",
                                            "p_64x64_p1.png", "p_64x64_p2.png"}));
}

TEST(ExportThumbnails, AnimatedOutputOverItsCeilingFailsAndLeavesNoFile) {
  ScratchDir dir("anim-ceiling");
  write_gif(dir.path() / "anim.gif", 32, 32, {kRed, kBlue, kRed}, {5, 5, 5});
  for (const char* mode : {"gif", "webp"}) {
    // The channel asks for jpg, but a moving source takes its file type from animFormat, so the
    // loop sets the kind of output.
    Json tiny = channel("c", 32, 32, "jpg", 90);
    tiny["maxBytes"] = 100;
    const fs::path out = dir.path() / mode;
    RecordingSink sink;
    const bridge::Reply reply = run({{"items", Json::array({item(dir.path() / "anim.gif")})},
                                     {"channels", Json::array({tiny})},
                                     {"outDir", out.string()},
                                     {"naming", "prefix"},
                                     {"animFormat", mode}},
                                    sink);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["ok"], 0) << mode;
    ASSERT_EQ((*reply)["failed"].size(), 1u) << mode;
    EXPECT_EQ((*reply)["failed"][0]["error"].get<std::string>().rfind(
                  "파일 용량을 100B 이하로 줄일 수 없습니다: ", 0),
              0u)
        << (*reply)["failed"][0]["error"];
    // The folder was created for the job, yet neither a finished file nor a private one may be
    // left in it.
    EXPECT_TRUE(fs::is_empty(out)) << mode;
  }
}

TEST(ExportThumbnails, AnimatedOutputsMeetTheirCeilingWebPByQualityGifByColours) {
  ScratchDir dir("anim-fit");
  // Rich frames, written by our own GIF writer: each uses its full palette.
  const fs::path source = dir.path() / "rich.gif";
  {
    auto encoder = animation::AnimationEncoder::open(animation::AnimationFormat::Gif, source, 48,
                                                     48, 90);
    ASSERT_TRUE(encoder);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      ASSERT_TRUE(encoder->add_frame(noise(48, 48, seed).data, 100));
    }
    // The file is complete only after finish(), and the block ends the encoder before the exports
    // open its file.
    ASSERT_TRUE(encoder->finish());
  }
  for (const char* mode : {"webp", "gif"}) {
    SCOPED_TRACE(mode);
    // Runs one export of the same source with the given channel. A refused request is recorded as
    // a failure and gives a null value, on which the check of ok then fails.
    const auto export_with = [&](const Json& ch, const fs::path& out) {
      RecordingSink sink;
      auto reply = run({{"items", Json::array({item(source)})},
                        {"channels", Json::array({ch})},
                        {"outDir", out.string()},
                        {"naming", "prefix"},
                        {"animFormat", mode}},
                       sink);
      EXPECT_TRUE(reply) << reply.error();
      return reply ? *reply : Json();
    };
    const std::string file = std::string("c_48x48_rich.") + mode;
    ASSERT_EQ(export_with(channel("c", 48, 48, "jpg", 90), dir.path() / (std::string(mode) + "-free"))["ok"], 1);
    // The size without a ceiling is measured first, separately for each file type, since the two
    // encoders give different sizes.
    const std::uintmax_t free_size = fs::file_size(dir.path() / (std::string(mode) + "-free") / file);
    Json capped = channel("c", 48, 48, "jpg", 90);
    // One byte less than the free size is the smallest cut that still forces the encoder to save
    // something.
    capped["maxBytes"] = free_size - 1;
    const fs::path out = dir.path() / mode;
    const Json result = export_with(capped, out);
    ASSERT_EQ(result["ok"], 1) << result.dump();
    EXPECT_LE(fs::file_size(out / file), free_size - 1);
    const Json& ceiling = result["ceilings"][0];
    EXPECT_EQ(ceiling["lowered"], 1);
    if (std::string(mode) == "webp") {
      EXPECT_LT(ceiling["lowestQuality"], 90);
      // All three frames must still be there: a ceiling is not to be met by dropping frames.
      EXPECT_EQ(webp_frame_durations(out / file).size(), 3u);
    } else {
      EXPECT_EQ(ceiling["lowestQuality"], nullptr);
      // A GIF saves by using fewer colours, so the quality is null and the count is reported. For
      // a cut of one byte the step to 128 colours has to be enough.
      EXPECT_EQ(ceiling["fewestColors"], 128);
      auto gif = imaging::decode_gif(out / file);
      ASSERT_TRUE(gif) << gif.error();
      EXPECT_EQ(gif->frames.size(), 3u);
    }
  }
}

TEST(ExportThumbnails, EmptySelectionFailsBeforeAnyEventOrFile) {
  ScratchDir dir("empty");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(8, 8, 4, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  // The first pair has a channel but no photo, the second a photo but no channel. Both must give
  // the same message.
  for (const auto& [items, channels] : {std::pair{Json::array(), Json::array({channel("c", 4, 4)})},
                                        std::pair{Json::array({item(photo)}), Json::array()}}) {
    RecordingSink sink;
    const bridge::Reply reply = run(
        {{"items", items}, {"channels", channels}, {"outDir", out.string()}, {"naming", "prefix"}},
        sink);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "내보낼 사진과 채널을 선택해 주세요.");
    EXPECT_TRUE(sink.payloads.empty());
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(ExportThumbnails, EveryPhotoInEveryChannelWithOneEventPerJob) {
  ScratchDir dir("grid");
  write_png(dir.path() / "a.png", two_tone(40, 30, 20, kRed, kBlue));
  write_png(dir.path() / "b.png", two_tone(30, 40, 15, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  // Two photos in three channels make six jobs. The unknown key must not make the request fail,
  // and quality 0 does no harm to a PNG channel.
  const Json arguments = {
      {"items", Json::array({item(dir.path() / "a.png"), item(dir.path() / "b.png")})},
      {"channels", Json::array({channel("sq", 10, 10), channel("big", 20, 20, "PNG", 90),
                                channel("wide", 12, 6, "png", 0)})},
      {"outDir", out.string()},
      {"naming", "prefix"},
      {"unknownKey", true}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();

  std::vector<std::string> keys;
  // The keys are collected in the order they come, so this checks the order of the reply as well
  // as its fields.
  for (const auto& [key, value] : reply->items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"total", "ok", "failed", "outDir", "renamed", "cancelled", "ceilings"}));
  EXPECT_EQ((*reply)["total"], 6);
  EXPECT_EQ((*reply)["ok"], 6);
  EXPECT_EQ((*reply)["failed"], Json::array());
  EXPECT_EQ((*reply)["outDir"], out.string());
  EXPECT_EQ((*reply)["renamed"], Json::array());
  EXPECT_EQ((*reply)["cancelled"], false);

  ASSERT_EQ(sink.payloads.size(), 6u);
  // Jobs may finish in any order, but the count in the events must run from 1 to 6 without a gap
  // or a repeat.
  for (std::size_t i = 0; i < sink.payloads.size(); ++i) {
    EXPECT_EQ(sink.names[i], "export-progress");
    EXPECT_EQ(sink.payloads[i].dump(), Json({{"done", i + 1}, {"total", 6}}).dump());
  }

  for (const char* stem : {"a", "b"}) {
    const std::string s = stem;
    // With prefix naming the file is called channel, size, then photo stem, as in sq_10x10_a.png.
    struct Expected {
      std::string name;
      std::uint32_t w, h;
    };
    for (const Expected& e : {Expected{"sq_10x10_" + s + ".png", 10, 10},
                              Expected{"big_20x20_" + s + ".jpg", 20, 20},  // "PNG" is not "png"
                              Expected{"wide_12x6_" + s + ".png", 12, 6}}) {
      const imaging::Picture picture = decode_rgba(out / e.name);
      EXPECT_EQ(picture.width, e.w) << e.name;
      EXPECT_EQ(picture.height, e.h) << e.name;
    }
    const auto jpeg = read_bytes(out / ("big_20x20_" + s + ".jpg"));
    ASSERT_GE(jpeg.size(), 3u);
    // FF D8 are the first two bytes of every JPEG. They show that the content matches the
    // extension and not only the name.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
  }
  EXPECT_TRUE(leftovers(out).empty());
}

TEST(ExportThumbnails, CropsAreSharedByRatioKeyAndMissingOnesAreCentred) {
  ScratchDir dir("crops");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(40, 20, 20, kRed, kBlue));  // red left half, blue right half
  const fs::path out = dir.path() / "out";
  // Only the 1:1 crop is given, on the red half; the 4:5 channel falls back
  // to the centred crop x 12 ... 28, red on its left and blue on its right.
  const Json arguments = {
      {"items",
       Json::array({item(photo, {{"1:1", crop(0, 0, 20, 20)}, {"9:9", crop(20, 0, 20, 20)}})})},
      {"channels", Json::array({channel("a", 10, 10), channel("b", 5, 5), channel("c", 8, 10)})},
      {"outDir", out.string()},
      {"naming", "prefix"}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ((*reply)["ok"], 3);

  // 10 x 10 and 5 x 5 both reduce to the key 1:1 and share its crop. The crop stored under 9:9
  // lies on the blue half, so a single blue pixel would mean that an unreduced key had been used.
  for (const char* name : {"a_10x10_p.png", "b_5x5_p.png"}) {
    const imaging::Picture picture = decode_rgba(out / name);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        ASSERT_TRUE(near(pixel(picture, x, y), kRed)) << name << " at " << x << "," << y;
      }
    }
  }
  const imaging::Picture centred = decode_rgba(out / "c_8x10_p.png");
  ASSERT_EQ(centred.width, 8u);
  // The centred 4:5 crop of a photo 20 high is 16 wide and starts at (40 - 16) / 2 = 12. Each
  // output column covers 2 photo pixels: column 0 covers 12 to 14, in the red, and column 7 covers
  // 26 to 28, in the blue.
  EXPECT_TRUE(near(pixel(centred, 0, 5), kRed));
  EXPECT_TRUE(near(pixel(centred, 7, 5), kBlue));
}

double mean_difference(const imaging::Picture& a, const imaging::Picture& b) {
  EXPECT_EQ(a.data.size(), b.data.size());
  // Pictures of different size cannot be compared byte by byte, so they get a value that fails any
  // sensible limit.
  if (a.data.size() != b.data.size() || a.data.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) sum += std::abs(a.data[i] - b.data[i]);
  return sum / static_cast<double>(a.data.size());
}

// Renders the expected pictures here from a full decode and compares them with the export, which
// may decode a JPEG at a smaller scale when the channel does not need all of its pixels.
TEST(ExportThumbnails, LargeJpegsAreDecodedOnlyAsLargeAsTheChannelsNeed) {
  ScratchDir dir("reduced");
  const fs::path photo = dir.path() / "p.jpg";
  {
    const auto bytes = imaging::testing::encode_jpeg(imaging::testing::quadrants(512, 384));
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  auto whole = imaging::decode_still(photo);
  ASSERT_TRUE(whole);
  // The crop is 256 pixels wide and the channel 64, a factor of 4, so a quarter of the photo's
  // size still has enough pixels.
  const imaging::CropRect off_centre{64, 32, 256, 256};  // across both quadrant edges
  const imaging::ZoomPatch inset{{300, 200, 20, 20}, {100, 100, 80, 80}};
  const imaging::Picture expected =
      imaging::render_thumbnail(*whole, off_centre, 64, 64, {}, {}, {});
  const imaging::Picture expected_with_inset =
      imaging::render_thumbnail(*whole, off_centre, 64, 64, {}, {}, {&inset, 1});

  Json with_inset = item(photo, {{"1:1", crop(64, 32, 256, 256)}});
  with_inset["zooms"] =
      Json::array({{{"src", crop(300, 200, 20, 20)}, {"dest", crop(100, 100, 80, 80)}}});
  // The photo with the inset is the same image under another name, so both outputs can be made in
  // one run and told apart.
  with_inset["path"] = (dir.path() / "q.jpg").string();
  fs::copy_file(photo, dir.path() / "q.jpg");
  const Json arguments = {
      {"items", Json::array({item(photo, {{"1:1", crop(64, 32, 256, 256)}}), with_inset})},
      {"channels", Json::array({channel("c", 64, 64)})},
      {"outDir", (dir.path() / "out").string()},
      {"naming", "prefix"}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ((*reply)["ok"], 2);

  // A quarter-size decode keeps the geometry: only fine detail may differ.
  const imaging::Picture reduced = decode_rgba(dir.path() / "out" / "c_64x64_p.png");
  // Byte-for-byte equality would mean that the smaller decode was not used, so here a difference
  // is required.
  EXPECT_FALSE(reduced.data == expected.data) << "the photo was decoded whole";
  // The mean is taken over all bytes on a scale of 255. A crop shifted by the smaller scale would
  // move the quadrant edges and raise it.
  EXPECT_LT(mean_difference(reduced, expected), 1.5);
  EXPECT_TRUE(near(pixel(reduced, 10, 10), pixel(expected, 10, 10), 3));
  EXPECT_TRUE(near(pixel(reduced, 60, 60), pixel(expected, 60, 60), 3));
  // An inset magnifies a small part of the photo, so that photo is decoded whole.
  const imaging::Picture magnified = decode_rgba(dir.path() / "out" / "c_64x64_q.png");
  // Equality can be exact here because both sides start from the whole photo and PNG output loses
  // nothing.
  EXPECT_TRUE(magnified.data == expected_with_inset.data);
}

TEST(ExportThumbnails, PadColourFillsOutsideThePhotoWhiteByDefault) {
  ScratchDir dir("pad");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(20, 20, 20, kRed, kRed));
  struct Case {
    Json pad;
    Rgb expected;
  };
  // The first case leaves the key out. The text "red" is not of the form #rrggbb and falls back to
  // white without an error, unlike a photo's own colour, which is refused. #102030 is 16, 32, 48.
  for (const Case& c : {Case{nullptr, {255, 255, 255}}, Case{"#102030", {16, 32, 48}},
                        Case{"red", {255, 255, 255}}}) {
    const fs::path out = dir.path() / "out";
    // The crop is 40 wide, starts 20 left of a 20 x 20 photo, and goes into 10 x 10, so each
    // output pixel covers 4. The photo fills columns 5 to 9 of rows 0 to 4: pixel (7, 2) lies on
    // it and pixel (1, 8) outside.
    Json arguments = {{"items", Json::array({item(photo, {{"1:1", crop(-20, 0, 40, 40)}})})},
                      {"channels", Json::array({channel("c", 10, 10)})},
                      {"outDir", out.string()},
                      {"naming", "prefix"}};
    if (!c.pad.is_null()) arguments["padColor"] = c.pad;
    RecordingSink sink;
    ASSERT_TRUE(run(arguments, sink));
    const imaging::Picture picture = decode_rgba(out / "c_10x10_p.png");
    EXPECT_EQ(pixel(picture, 1, 8), c.expected) << c.pad;    // left of the photo
    EXPECT_TRUE(near(pixel(picture, 7, 2), kRed)) << c.pad;  // on it
  }
}

// A photo's own pad colour wins over the request's; a photo without one
// keeps the request's, as every request made before photos had their own.
TEST(ExportThumbnails, EachPhotoIsPaddedInItsOwnColourOrTheRequests) {
  ScratchDir dir("pad-per-photo");
  std::vector<fs::path> photos;
  for (const char* name : {"own", "shared"}) {
    photos.push_back(dir.path() / (std::string(name) + ".png"));
    write_png(photos.back(), two_tone(20, 20, 20, kRed, kRed));
  }
  Json own = item(photos[0], {{"1:1", crop(-20, 0, 40, 40)}});
  // Mixed-case hex digits are accepted: A0, B0 and C0 are 160, 176 and 192.
  own["padColor"] = "#A0b0C0";
  Json shared = item(photos[1], {{"1:1", crop(-20, 0, 40, 40)}});
  // Null means no colour of its own, the same as leaving the key out, so this photo takes the
  // #102030 of the request.
  shared["padColor"] = nullptr;
  const fs::path out = dir.path() / "out";
  RecordingSink sink;
  const bridge::Reply reply = run(
      {{"items", Json::array({own, shared})},
       {"channels", Json::array({channel("p", 10, 10), channel("j", 10, 10, "jpg", 95)})},
       {"outDir", out.string()},
       {"naming", "prefix"},
       {"padColor", "#102030"}},
      sink);
  ASSERT_TRUE(reply) << reply.error();
  ASSERT_EQ((*reply)["ok"], 4);
  EXPECT_EQ(pixel(decode_rgba(out / "p_10x10_own.png"), 1, 8), (Rgb{160, 176, 192}));
  EXPECT_EQ(pixel(decode_rgba(out / "p_10x10_shared.png"), 1, 8), (Rgb{16, 32, 48}));
  // JPEG changes flat colours slightly, so these two are compared with a tolerance, while the PNG
  // outputs above must match exactly.
  EXPECT_TRUE(near(pixel(decode_rgba(out / "j_10x10_own.jpg"), 1, 8), Rgb{160, 176, 192}, 6));
  EXPECT_TRUE(near(pixel(decode_rgba(out / "j_10x10_shared.jpg"), 1, 8), Rgb{16, 32, 48}, 6));
}

TEST(ExportRequest, ABadPhotoPadColourIsRefusedWithItsPath) {
  ScratchDir dir("pad-shapes");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(8, 8, 4, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  // A photo's colour must be a hash and exactly six hex digits. Blanks are not trimmed, and the
  // number 0x102030 is refused although its value would fit, because it is not text.
  const std::pair<const char*, Json> cases[] = {
      {"a name", "red"},       {"no hash", "102030"},  {"short", "#10203"},
      {"long", "#1020304"},    {"not hex", "#10203g"}, {"spaced", " #102030"},
      {"a number", 0x102030},  {"a list", Json::array({16, 32, 48})},
  };
  for (const auto& [what, value] : cases) {
    // The bad colour sits in the second photo, after a valid one, so the error has to carry index
    // 1 and the whole request is refused.
    Json second = item(photo);
    second["padColor"] = value;
    RecordingSink sink;
    const bridge::Reply reply = run({{"items", Json::array({item(photo), second})},
                                     {"channels", Json::array({channel("c", 4, 4)})},
                                     {"outDir", out.string()},
                                     {"naming", "prefix"}},
                                    sink);
    ASSERT_FALSE(reply) << what;
    EXPECT_EQ(reply.error().rfind("invalid args `items` for command `export_thumbnails`: "
                                  "items[1].padColor: expected a colour #rrggbb or null",
                                  0),
              0u)
        << what << ": " << reply.error();
    EXPECT_TRUE(sink.payloads.empty()) << what;
    EXPECT_FALSE(fs::exists(out)) << what;
  }
}

TEST(ExportThumbnails, UnreadablePhotoFailsOncePerChannelOthersStillExport) {
  ScratchDir dir("missing");
  const fs::path good = dir.path() / "good.png";
  write_png(good, two_tone(16, 16, 8, kRed, kBlue));
  const fs::path missing = dir.path() / "nowhere" / "gone.png";
  const fs::path out = dir.path() / "out";
  const Json arguments = {
      {"items", Json::array({item(missing), item(good)})},
      {"channels", Json::array({channel("c1", 8, 8), channel("c2", 6, 6, "jpg")})},
      {"outDir", out.string()},
      {"naming", "suffix"}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  // Two photos in two channels make four jobs. The unreadable photo costs two of them, one for
  // each channel, and failed jobs send events too.
  EXPECT_EQ((*reply)["total"], 4);
  EXPECT_EQ((*reply)["ok"], 2);
  EXPECT_EQ(sink.payloads.size(), 4u);
  // A set, because the order in which the two failures are listed is not part of the check.
  std::set<std::string> channels;
  for (const Json& failure : (*reply)["failed"]) {
    EXPECT_EQ(failure["path"], missing.string());
    EXPECT_EQ(failure["error"].get<std::string>().rfind("파일 정보 읽기 실패: ", 0), 0u) << failure;
    channels.insert(failure["channel"].get<std::string>());
  }
  EXPECT_EQ(channels, (std::set<std::string>{"c1", "c2"}));
  // Suffix naming gives stem and channel without the size, and each channel's format decides the
  // extension.
  EXPECT_TRUE(fs::exists(out / "good_c1.png"));
  EXPECT_TRUE(fs::exists(out / "good_c2.jpg"));
}

TEST(ExportThumbnails, FailedJobsReportTheirTextAndLeaveNoPartialFile) {
  ScratchDir dir("failing");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(16, 16, 8, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  // With folder naming each channel writes into outDir/<channel>. A regular file of that name
  // makes creating the folder fail for this channel only.
  std::ofstream(out / "blocked") << "a file where a channel folder should go";
  const Json arguments = {{"items", Json::array({item(photo)})},
                          {"channels", Json::array({channel("blocked", 8, 8), channel("zero", 0, 8),
                                                    channel("fine", 8, 8)})},
                          {"outDir", out.string()},
                          {"naming", "folder"}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["ok"], 1);
  ASSERT_EQ((*reply)["failed"].size(), 2u);
  // Keyed by channel, so the checks do not depend on the order of the failures.
  std::map<std::string, std::string> errors;
  for (const Json& failure : (*reply)["failed"])
    errors[failure["channel"].get<std::string>()] = failure["error"].get<std::string>();
  EXPECT_EQ(errors["blocked"].rfind("폴더 생성 실패: ", 0), 0u) << errors["blocked"];
  EXPECT_EQ(errors["zero"], "채널 크기는 가로, 세로 모두 1px 이상이어야 합니다.");
  EXPECT_TRUE(fs::exists(out / "fine" / "p_8x8.png"));
  // The size is checked before the folder is made, so the refused channel leaves no empty folder
  // behind.
  EXPECT_FALSE(fs::exists(out / "zero"));
  EXPECT_TRUE(leftovers(out).empty());
}

TEST(ExportThumbnails, ChannelsOverTheMemoryBudgetFailAloneWithTheirSize) {
  ScratchDir dir("huge");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(16, 16, 8, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  // 2^31 x 2^31 x 4 wraps to zero in 64 bits; 1 x (2^32 - 1) asks for 17 GB.
  const Json arguments = {
      {"items", Json::array({item(photo)})},
      {"channels", Json::array({channel("wrap", 2'147'483'648u, 2'147'483'648u),
                                channel("tall", 1, 4'294'967'295u), channel("fine", 8, 8)})},
      {"outDir", out.string()},
      {"naming", "suffix"}};
  RecordingSink sink;
  const bridge::Reply reply = run(arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["ok"], 1);
  ASSERT_EQ((*reply)["failed"].size(), 2u);
  // The message must speak of the picture's size in both cases. For the first one, a product
  // wrapped to zero would look small enough and slip past the limit.
  for (const Json& failure : (*reply)["failed"]) {
    const std::string error = failure["error"].get<std::string>();
    EXPECT_NE(error.find("그림이 너무 큽니다 ("), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::exists(out / "p_fine.png"));
  EXPECT_TRUE(leftovers(out).empty());
}

#ifndef _WIN32  // an ended writer's id comes from fork; Windows checks process_alive itself
TEST(ExportThumbnails, LeftoversOfKilledExportsGoThoseOfLiveOnesStay) {
  ScratchDir dir("leftovers");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, two_tone(16, 16, 8, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  fs::create_directories(out / "c1");
  // The child ends at once and is waited for, so its id belongs to no running process when the
  // export looks at the leftovers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const fs::path dead = out / "c1" / (".quillo-" + std::to_string(child) + "-4.part");
  // The parent of the test program is a process other than this one that is still running, so its
  // file must be taken for one being written.
  const fs::path live = out / "c1" / (".quillo-" + std::to_string(::getppid()) + "-9.part");
  std::ofstream(dead) << "half";
  std::ofstream(live) << "being written";
  const Json arguments = {{"items", Json::array({item(photo)})},
                          {"channels", Json::array({channel("c1", 8, 8)})},
                          {"outDir", out.string()},
                          {"naming", "folder"}};
  RecordingSink sink;
  // The export itself does the tidying, in the folder it writes to, so one ordinary run is enough.
  ASSERT_TRUE(run(arguments, sink));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
}
#endif

TEST(ExportThumbnails, FolderSchemeSanitisesTheChannelFolder) {
  ScratchDir dir("folder");
  const fs::path photo = dir.path() / "shoe.final.png";
  write_png(photo, two_tone(16, 16, 8, kRed, kBlue));
  const fs::path out = dir.path() / "out";
  RecordingSink sink;
  const bridge::Reply reply = run({{"items", Json::array({item(photo)})},
                                   {"channels", Json::array({channel("a/b", 10, 10)})},
                                   {"outDir", out.string()},
                                   {"naming", "folder"}},
                                  sink);
  ASSERT_TRUE(reply) << reply.error();
  // The slash becomes an underscore, as it would otherwise make a folder b inside a. Only the last
  // extension is dropped from the photo, so "shoe.final" stays whole.
  EXPECT_TRUE(fs::exists(out / "a_b" / "shoe.final_10x10.png"));
}

TEST(ExportThumbnails, AnimatedSourcesFollowTheAnimationMode) {
  ScratchDir dir("anim");
  std::vector<Rgb> colours;
  // Red rises by 20 and blue falls by 10 with each frame, so a frame can be recognised by its
  // colour. Frame 3 is 60, 100, 170.
  for (int i = 0; i < 10; ++i) {
    colours.push_back(
        {static_cast<std::uint8_t>(20 * i), 100, static_cast<std::uint8_t>(200 - 10 * i)});
  }
  // Hundredths: 0 and 1 are below the 20 ms floor, 3 stays 30 ms.
  write_gif(dir.path() / "anim.gif", 16, 16, colours, {0, 1, 3, 5, 5, 5, 5, 5, 5, 5});
  write_gif(dir.path() / "one.gif", 16, 16, {kRed}, {50});
  // Hundredths become milliseconds times ten, so 3 gives 30 and 5 gives 50, while 0 and 1 are
  // raised to the floor.
  const std::vector<int> expected_ms = {20, 20, 30, 50, 50, 50, 50, 50, 50, 50};

  for (const char* mode : {"webp", "gif", "still"}) {
    const fs::path out = dir.path() / mode;
    RecordingSink sink;
    const bridge::Reply reply =
        run({{"items", Json::array({item(dir.path() / "anim.gif"), item(dir.path() / "one.gif")})},
             {"channels", Json::array({channel("c", 8, 8, "png", 80)})},
             {"outDir", out.string()},
             {"naming", "prefix"},
             {"animFormat", mode}},
            sink);
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ((*reply)["ok"], 2) << mode << ": " << reply->dump();

    // A one-frame GIF is a still in every mode.
    EXPECT_TRUE(near(pixel(decode_rgba(out / "c_8x8_one.png"), 4, 4), kRed)) << mode;

    const std::string m = mode;
    if (m == "webp") {
      EXPECT_EQ(webp_frame_durations(out / "c_8x8_anim.webp"), expected_ms);
    } else if (m == "gif") {
      auto gif = imaging::decode_gif(out / "c_8x8_anim.gif");
      ASSERT_TRUE(gif) << gif.error();
      EXPECT_EQ(gif->width, 8u);
      std::vector<int> delays;
      for (const auto& frame : gif->frames) {
        // A delay is a fraction of milliseconds, and the maximum avoids a division by zero.
        delays.push_back(static_cast<int>(frame.delay_num / std::max(frame.delay_den, 1u)));
      }
      EXPECT_EQ(delays, expected_ms);
      // The GIF palette may move the colour a little, hence the wider tolerance, which is still
      // below the step of 20 between frames.
      EXPECT_TRUE(near(pixel(imaging::to_rgba8(gif->frames[3].picture), 4, 4), colours[3], 8));
    } else {
      // In still mode the first frame is exported in the channel's own format, so a PNG appears
      // and no GIF.
      EXPECT_TRUE(near(pixel(decode_rgba(out / "c_8x8_anim.png"), 4, 4), colours[0]));
      EXPECT_FALSE(fs::exists(out / "c_8x8_anim.gif"));
    }
  }
}

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> found;
  // Every regular file counts, private ones too, so a comparison with the number of jobs also
  // finds stray files. The paths are relative to the given folder.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), dir));
  }
  return found;
}

// Photos with one stem, and channels with one name and size, would all
// name one file: each job gets a file of its own, holding its own photo,
// and a second run replaces the first run's files instead of adding more.
TEST(ExportThumbnails, JobsThatWouldShareANameEachKeepTheirOwnFile) {
  ScratchDir dir("race");
  const imaging::Picture first = noise(600, 600, 1);
  const imaging::Picture second = noise(600, 600, 2);
  write_png(dir.path() / "a" / "shoe.png", first);
  write_png(dir.path() / "shoe.jpg", second);  // PNG bytes under another extension
  // The same channel three times for two photos with the stem shoe makes six jobs that would all
  // write same_600x600_shoe.png.
  const Json same = channel("same", 600, 600);

  const fs::path out = dir.path() / "out";
  const Json arguments = {
      {"items", Json::array({item(dir.path() / "a" / "shoe.png"), item(dir.path() / "shoe.jpg")})},
      {"channels", Json::array({same, same, same})},
      {"outDir", out.string()},
      {"naming", "prefix"}};
  // The second round finds the six files of the first. The numbers must come from clashes within
  // the request, not from files on disk, or the names would run on to (12).
  for (int round = 0; round < 2; ++round) {
    RecordingSink sink;
    const bridge::Reply reply = run(arguments, sink);
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ((*reply)["ok"], 6) << reply->dump();
    EXPECT_EQ(files_under(out).size(), 6u) << "round " << round;
    const std::vector<std::string> names = {"same_600x600_shoe.png",     "same_600x600_shoe (2).png",
                                            "same_600x600_shoe (3).png", "same_600x600_shoe (4).png",
                                            "same_600x600_shoe (5).png", "same_600x600_shoe (6).png"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The photo is as large as the channel and PNG loses nothing, so the pixels must be
      // identical. The names go photo by photo: the first three belong to the first photo.
      EXPECT_EQ(decode_rgba(out / names[i]).data, (i < 3 ? first : second).data) << names[i];
    }
    const Json& renamed = (*reply)["renamed"];
    // The first job keeps the plain name, so five of the six are reported as renamed, and
    // renamed[4] is the sixth job.
    ASSERT_EQ(renamed.size(), 5u) << reply->dump();
    EXPECT_EQ(renamed[0], Json({{"path", (dir.path() / "a" / "shoe.png").string()},
                                {"channel", "same"},
                                {"name", "same_600x600_shoe (2).png"}}));
    EXPECT_EQ(renamed[4]["path"], (dir.path() / "shoe.jpg").string());
    EXPECT_EQ(renamed[4]["name"], "same_600x600_shoe (6).png");
    EXPECT_TRUE(leftovers(out).empty());
  }
}

// The page's "취소" while the events arrive: the cancel command, once.
class CancellingSink final : public bridge::EventSink {
 public:
  explicit CancellingSink(std::uint64_t at) : at_(at) {}
  bool emit(std::string_view, const Json& payload) override {
    // The count is different in every event of a run, so the cancel command is sent once, from
    // inside the export's own event call.
    if (payload["done"].get<std::uint64_t>() == at_) {
      bridge::NullEventSink none;
      EXPECT_TRUE(bridge::dispatch("cancel_work", Json::object(), none));
    }
    ++events;
    return true;
  }
  // Counts all events, including those of jobs that were already running when the cancel came. It
  // is atomic so that events from different threads are not lost.
  std::atomic<std::uint64_t> events{0};

 private:
  std::uint64_t at_;
};

// 200 jobs (50 photos, 4 channels, one of them an animated GIF kept
// moving), cancelled after the 20th: no job starts after that, the reply
// counts exactly the files on disk, each of them whole, and no private
// file is left. The same export then runs to the end.
TEST(ExportThumbnails, CancelStopsBeforeTheNextJobAndCountsWhatIsOnDisk) {
  ScratchDir dir("cancel");
  Json items = Json::array();
  for (int i = 0; i < 50; ++i) {
    const fs::path photo = dir.path() / ("p" + std::to_string(i) + (i == 7 ? ".gif" : ".png"));
    if (i == 7) {
      // Photo 7 is a GIF of 40 frames, so a job that writes many frames is among those that
      // cancelling may meet.
      write_gif(photo, 64, 64, std::vector<Rgb>(40, kRed), std::vector<int>(40, 5));
    } else {
      write_png(photo, noise(96, 96, i + 1));
    }
    items.push_back(item(photo));
  }
  const Json arguments = {
      {"items", items},
      {"channels", Json::array({channel("a", 64, 64), channel("b", 48, 64, "jpg"),
                                channel("c", 80, 80), channel("d", 32, 32)})},
      {"outDir", (dir.path() / "out").string()},
      {"naming", "folder"}};
  CancellingSink sink(20);
  const bridge::Reply reply = bridge::dispatch("export_thumbnails", arguments, sink);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["cancelled"], true);
  EXPECT_EQ((*reply)["total"], 200);
  const std::uint64_t ok = (*reply)["ok"].get<std::uint64_t>();
  EXPECT_LT(ok, 200u);
  // The cancel goes out with the 20th event, so at least 20 jobs are done; jobs already started
  // may still finish and raise the number.
  EXPECT_GE(ok, 20u);
  // A job that ended gives one event and counts as done or failed. Jobs that never started must
  // appear in neither number.
  EXPECT_EQ(ok + (*reply)["failed"].size(), sink.events.load());
  const std::vector<fs::path> written = files_under(dir.path() / "out");
  EXPECT_EQ(written.size(), ok);
  for (const fs::path& file : written) {
    // Each output is loaded again by the program's own reader, which would give a FailedSource for
    // a file cut short.
    EXPECT_FALSE(std::holds_alternative<imaging::FailedSource>(
        imaging::load_source((dir.path() / "out" / file).string())))
        << file;
  }
  EXPECT_TRUE(leftovers(dir.path() / "out").empty());

  // The cancel must end with the run it was meant for: the same request now does all 50 * 4 = 200
  // jobs and replaces the files of the stopped run.
  RecordingSink whole;
  const bridge::Reply again = bridge::dispatch("export_thumbnails", arguments, whole);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["ok"], 200) << again->dump();
  EXPECT_EQ((*again)["cancelled"], false);
  EXPECT_EQ(files_under(dir.path() / "out").size(), 200u);
}

// The shared table of names run for real: every job's file is where the
// table says, and the counts match what is on disk.
TEST(ExportThumbnails, EveryJobOfTheNameTableLeavesItsOwnFile) {
  const auto table = quillo::testing::load_cases("output_plan");
  int index = 0;
  for (const auto& c : table.at("cases")) {
    ScratchDir dir("table" + std::to_string(index++));
    Json items = Json::array();
    for (const auto& photo : c.at("photos")) {
      // relative_path() drops the root of the table's path. Joining an absolute path as it is
      // would discard the scratch folder and point outside it.
      const fs::path path =
          dir.path() / platform::path_from_utf8(photo.at("path").get<std::string>()).relative_path();
      if (photo.at("animated").get<bool>()) {
        // Two frames are needed, because a GIF with one frame is treated as a still photo and
        // would get another extension.
        write_gif(path, 8, 8, {kRed, kBlue}, {10, 10});
      } else {
        write_png(path, two_tone(16, 16, 8, kRed, kBlue));
      }
      items.push_back(item(path));
    }
    const fs::path out = dir.path() / "out";
    RecordingSink sink;
    const bridge::Reply reply = run({{"items", items},
                                     {"channels", c.at("channels")},
                                     {"outDir", out.string()},
                                     {"naming", c.at("naming")},
                                     {"animFormat", c.at("animFormat")}},
                                    sink);
    ASSERT_TRUE(reply) << reply.error();
    std::size_t expected = 0;
    std::size_t renamed = 0;
    // The expected names are a grid: row i is the photo and column k the channel, in the order of
    // the request.
    for (std::size_t i = 0; i < c.at("expect").size(); ++i) {
      const std::string stem = stem_of(c.at("photos")[i].at("path").get<std::string>());
      for (std::size_t k = 0; k < c.at("expect")[i].size(); ++k) {
        const std::string name = c.at("expect")[i][k].get<std::string>();
        ++expected;
        // UTF-8 names: on Windows a plain path would read them in the ANSI code page.
        EXPECT_TRUE(fs::is_regular_file(out / platform::path_from_utf8(name)))
            << c.at("why") << ": " << name;
        const auto& ch = c.at("channels")[k];
        const ChannelSpec channel{ch.at("name").get<std::string>(),
                                  ch.at("width").get<std::uint32_t>(),
                                  ch.at("height").get<std::uint32_t>(),
                                  ch.at("format").get<std::string>(),
                                  ch.at("quality").get<std::uint8_t>()};
        // The extension is taken from the expected name, since it depends on the channel's format,
        // the animation mode and whether the photo moves.
        const std::string extension = name.substr(name.rfind('.') + 1);
        // output_name() gives the name a job would have on its own. Where the table expects
        // another one, the job had to give way to a clash, and the reply must list exactly as
        // many.
        if (name != output_name(channel, stem, c.at("naming").get<std::string>(), extension)) {
          ++renamed;
        }
      }
    }
    EXPECT_EQ((*reply)["total"], expected) << c.at("why");
    EXPECT_EQ((*reply)["ok"], expected) << reply->dump();
    // Counting the files shows that no two jobs wrote to the same one, which the checks by name
    // alone could not tell if the table named a file twice.
    EXPECT_EQ(files_under(out).size(), expected) << c.at("why");
    EXPECT_EQ((*reply)["renamed"].size(), renamed) << reply->dump();
  }
}

}  // namespace
}  // namespace quillo::thumbs
