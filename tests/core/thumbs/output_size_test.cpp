// The preview card's size estimate is only worth showing if it is the size
// of the file the export then writes: each case exports one photo to one
// channel and asks for the estimate of the same pair.
#include <gtest/gtest.h>

#include <functional>

#include "bridge/command_table.h"
#include "core/thumbs/export_fixtures.h"

namespace quillo::thumbs {
namespace {

using bridge::Json;
using namespace export_fixtures;

// A ceiling of 0 leaves maxBytes out of the request altogether, so the channel has no limit. The
// 48x40 size reduces to 6:5, which is why the crops in these tests are stored under that key.
Json channel(const std::string& format, int quality, std::uint64_t max_bytes = 0) {
  Json c = {{"name", "c"}, {"width", 48}, {"height", 40}, {"format", format}, {"quality", quality}};
  if (max_bytes != 0) c["maxBytes"] = max_bytes;
  return c;
}

// Goes through the command table as the page's request does, so argument parsing and its error
// texts are tested along with the estimate.
bridge::Reply estimate(const Json& arguments) {
  RecordingSink sink;
  return bridge::dispatch("output_size", arguments, sink);
}

// The one file an export of the item to the channel writes; 0 when it wrote none.
std::uintmax_t exported_size(const Json& item, const Json& channel, const fs::path& out,
                             const char* anim_format = "still") {
  RecordingSink sink;
  auto reply = bridge::dispatch("export_thumbnails",
                                {{"items", Json::array({item})},
                                 {"channels", Json::array({channel})},
                                 {"outDir", out.string()},
                                 {"naming", "prefix"},
                                 {"padColor", "#204060"},
                                 {"animFormat", anim_format}},
                                sink);
  // A fatal assertion cannot be used in a function that returns a value, so a failed export is
  // recorded here and the function carries on.
  EXPECT_TRUE(reply) << reply.error();
  // Iterating over a missing directory would throw, and an export that wrote nothing may not have
  // created it.
  if (!fs::exists(out)) return 0;
  // Takes whichever entry comes first, so each call needs an output directory of its own; a file
  // left from an earlier export could be measured instead.
  for (const auto& entry : fs::directory_iterator(out)) return fs::file_size(entry.path());
  return 0;
}

TEST(OutputSize, IsTheSizeOfTheFileTheExportWrites) {
  ScratchDir dir("output-size");
  const fs::path photo = dir.path() / "noise.png";
  write_png(photo, noise(96, 64, 7));
  const fs::path gif = dir.path() / "anim.gif";
  write_gif(gif, 40, 40, {{220, 20, 30}, {10, 40, 230}}, {5, 5});
  // Edits change the picture and so the size: a crop off centre, a curve
  // and a padded crop all reach the estimate as they reach the export.
  Json edited = item(photo, {{"6:5", crop(-10, 5, 70, 58)}});
  // The curve has one entry for each 8-bit level and inverts the picture: 0 becomes 255 and 255
  // becomes 0.
  edited["curve"] = Json::array();
  for (int i = 0; i < 256; ++i) edited["curve"].push_back(255 - i);

  // The ceilings in the table are derived from these two measured sizes, so they stay meaningful
  // if an encoder's output changes size.
  const std::uintmax_t plain_jpeg = exported_size(item(photo), channel("jpg", 90),
                                                  dir.path() / "plain-jpeg");
  const std::uintmax_t plain_png = exported_size(item(photo), channel("png", 90),
                                                 dir.path() / "plain-png");
  ASSERT_GT(plain_jpeg, 0u);
  // A size of 0 would make plain_png - 1 wrap round to a huge ceiling, and the palette case would
  // no longer force anything.
  ASSERT_GT(plain_png, 0u);

  struct Case {
    const char* what;
    Json item;
    Json channel;
    bool fits;
    std::function<void(const Json&)> check;
  };
  // A JPEG that must lose a quarter of its size, say 4000 bytes down to 3000, can get there only
  // with a quality below 90. For PNG a ceiling one byte under the lossless size is enough to force
  // the palette form.
  const std::vector<Case> cases = {
      {"jpeg as the channel asks", item(photo), channel("jpg", 90), true,
       [](const Json& r) { EXPECT_EQ(r["quality"], 90); }},
      {"jpeg lowered to its ceiling", item(photo), channel("jpg", 90, plain_jpeg - plain_jpeg / 4),
       true, [](const Json& r) { EXPECT_LT(r["quality"], 90); }},
      {"png lossless", item(photo), channel("png", 90), true,
       [](const Json& r) { EXPECT_EQ(r["palette"], false); }},
      {"png made a palette picture", item(photo), channel("png", 90, plain_png - 1), true,
       [](const Json& r) { EXPECT_EQ(r["palette"], true); }},
      {"edited photo", edited, channel("jpg", 80), true, nullptr},
      {"animated source saved as a still", item(gif), channel("jpg", 90), true, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives every case a fresh directory, and the export runs with the same item,
    // channel, pad colour and animation mode as the estimate that follows.
    const std::uintmax_t written =
        exported_size(c.item, c.channel, dir.path() / ("case" + std::to_string(n++)));
    const bridge::Reply reply = estimate(
        {{"item", c.item}, {"channel", c.channel}, {"padColor", "#204060"}, {"animFormat", "still"}});
    ASSERT_TRUE(reply) << reply.error();
    // Equality is exact, to the byte: an estimate that is merely close fails.
    EXPECT_EQ((*reply)["bytes"], written);
    EXPECT_EQ((*reply)["fits"], c.fits);
    EXPECT_EQ((*reply)["problem"], nullptr);
    // Cases without an extra check hold an empty function, and calling one would throw.
    if (c.check) c.check(*reply);
  }
}

TEST(OutputSize, AFileOverItsCeilingIsMarkedWithItsPlainSizeAndTheExportsText) {
  ScratchDir dir("output-size-over");
  const fs::path photo = dir.path() / "noise.png";
  write_png(photo, noise(96, 64, 3));
  const std::uintmax_t plain = exported_size(item(photo), channel("jpg", 90), dir.path() / "plain");
  // 100 bytes is too little for this picture even after lowering the quality. That is still a
  // successful reply: fits turns false, bytes falls back to the size without a ceiling, and the
  // problem field carries the message.
  const bridge::Reply reply = estimate({{"item", item(photo)},
                                        {"channel", channel("jpg", 90, 100)},
                                        {"padColor", "#204060"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["fits"], false);
  EXPECT_EQ((*reply)["bytes"], plain);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ((*reply)["problem"].get<std::string>().rfind("파일 용량을 100B 이하로 줄일 수 없습니다: ", 0),
            0u)
      << (*reply)["problem"];
}

// The card must show the size of the file padded in the photo's own colour,
// which the export uses over the request's.
TEST(OutputSize, APhotosOwnPadColourReachesTheEstimate) {
  ScratchDir dir("output-size-pad");
  const fs::path photo = dir.path() / "noise.png";
  write_png(photo, noise(96, 64, 5));
  // The crop reaches beyond the 96x64 photo on all four sides, for example from x = -40 to 100, so
  // a large part of the output is pad colour and its choice affects the file size.
  Json own = item(photo, {{"6:5", crop(-40, -20, 140, 116)}});
  own["padColor"] = "#e01030";
  const std::uintmax_t exported = exported_size(own, channel("jpg", 90), dir.path() / "own");
  const std::uintmax_t shared = exported_size(item(photo, {{"6:5", crop(-40, -20, 140, 116)}}),
                                              channel("jpg", 90), dir.path() / "shared");
  // If both colours gave the same size, the last check would pass whichever one the estimate used.
  ASSERT_NE(exported, shared) << "the fixture must tell the two colours apart";
  const bridge::Reply reply =
      estimate({{"item", own}, {"channel", channel("jpg", 90)}, {"padColor", "#204060"}});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ((*reply)["bytes"], exported);
}

TEST(OutputSize, AnimationKeptMovingHasNoEstimate) {
  ScratchDir dir("output-size-anim");
  const fs::path gif = dir.path() / "anim.gif";
  write_gif(gif, 40, 40, {{220, 20, 30}, {10, 40, 230}}, {5, 5});
  // The same kind of GIF does get a size in the table above when the mode is "still". Here it
  // would be written as an animation, so the command succeeds but answers null for bytes.
  for (const char* mode : {"gif", "webp"}) {
    const bridge::Reply reply =
        estimate({{"item", item(gif)}, {"channel", channel("jpg", 90)}, {"animFormat", mode}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["bytes"], nullptr) << mode;
  }
}

TEST(OutputSize, BadRequestsGetTheArgumentErrorOrTheSourcesText) {
  ScratchDir dir("output-size-bad");
  const fs::path photo = dir.path() / "p.png";
  write_png(photo, noise(16, 16, 1));
  struct Case {
    const char* what;
    Json arguments;
    const char* error_start;
  };
  // A width of 0 is a valid number and passes argument parsing, so it is refused later with the
  // channel size message; a negative ceiling already fails in parsing, with the field named.
  Json zero_side = channel("jpg", 90);
  zero_side["width"] = 0;
  Json negative_ceiling = channel("jpg", 90);
  negative_ceiling["maxBytes"] = -5;
  const std::vector<Case> cases = {
      {"no item", {{"channel", channel("jpg", 90)}}, "invalid args `item` for command `output_size`: "},
      {"no channel", {{"item", item(photo)}}, "invalid args `channel` for command `output_size`: "},
      {"negative ceiling", {{"item", item(photo)}, {"channel", negative_ceiling}},
       "invalid args `channel` for command `output_size`: channel.maxBytes: expected an integer"},
      {"zero side", {{"item", item(photo)}, {"channel", zero_side}}, "채널 크기는"},
      {"missing photo", {{"item", item(dir.path() / "gone.png")}, {"channel", channel("jpg", 90)}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bridge::Reply reply = estimate(c.arguments);
    ASSERT_FALSE(reply);
    // Only the start is compared, because the parser or the system may add details after it.
    EXPECT_EQ(reply.error().rfind(c.error_start, 0), 0u) << reply.error();
    EXPECT_FALSE(reply.error().empty());
  }
}

}  // namespace
}  // namespace quillo::thumbs
