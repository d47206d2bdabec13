/*
 * Reads typed values out of JSON arguments and checks both the values and the exact error texts. A
 * RequestReader returns an empty or zero value on failure and remembers the first error, so a
 * caller can read several fields in a row and test the reader once at the end. The first tests use
 * the reader directly on small objects. The last one sends whole requests through dispatch, to see
 * that a command reports the same kind of error for a value deep inside.
 */
#include "bridge/request_reader.h"

#include <gtest/gtest.h>

#include "bridge/command_table.h"

namespace quillo::bridge {
namespace {

TEST(RequestReader, OptionalStringAbsentNullAndPresent) {
  const Json object = {{"padColor", nullptr}, {"animFormat", "webp"}, {"bad", 3}};
  const Args args("export_thumbnails", object);
  const RequestReader r(args);
  // Null and a missing key both mean "not given" and leave the reader good. A value of the wrong
  // type returns nullopt as well, so the reader's own state is what tells the two apart.
  EXPECT_EQ(r.optional_string("padColor"), std::nullopt);
  EXPECT_EQ(r.optional_string("missing"), std::nullopt);
  EXPECT_EQ(r.optional_string("animFormat"), "webp");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.optional_string("bad"), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`bad`"), std::string::npos);
}

TEST(RequestReader, MissingTopLevelKeyReadsAsArgsSaysIt) {
  // Arguments that are not an object hold no keys, so an array or a string must give the same
  // message as an empty object.
  for (const Json& object : {Json::object(), Json::array({1, 2}), Json("text")}) {
    const Args args("gif_load", object);
    const RequestReader r(args);
    EXPECT_EQ(r.string("path"), "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), args.get<std::string>("path").error());
  }
}

TEST(RequestReader, TheFirstBadValueInReadingOrderDecides) {
  const Json object = {{"a", 1}, {"b", "x"}, {"c", "y"}};
  const Args args("cmd", object);
  const RequestReader r(args);
  EXPECT_EQ(r.u32("a"), 1u);
  EXPECT_EQ(r.u32("b"), 0u);
  EXPECT_EQ(r.string("missing"), "");  // read after the failure: changes nothing
  // `c` holds a valid string, but after the failure on `b` the reader no longer hands out values.
  EXPECT_EQ(r.string("c"), "");
  EXPECT_EQ(r.error(), "invalid args `b` for command `cmd`: b: expected an integer from 0 to 4294967295, got string");
  // result passes its value on from a good reader. Here it must give the stored error instead of
  // 5.
  EXPECT_EQ(r.result(5).error(), r.error());
}

TEST(RequestReader, IntegersMustBeWholeAndInRange) {
  // The cases sit on both sides of each limit: 255 and 256 for u8, 4294967295 and 4294967296 for
  // u32. true is refused although C++ would convert it to 1.
  const struct {
    Json value;
    bool u8_ok;
    bool u32_ok;
  } cases[] = {
      {0, true, true},       {255, true, true},         {256, false, true},
      {-1, false, false},    {1.5, false, false},       {4294967295u, false, true},
      {4294967296u, false, false}, {"7", false, false}, {true, false, false},
  };
  for (const auto& c : cases) {
    const Json object = {{"v", c.value}};
    const Args args("cmd", object);
    // Two readers, because a failure sticks: 256 fails as u8 and would then fail as u32 too.
    const RequestReader small(args), large(args);
    small.u8("v");
    large.u32("v");
    EXPECT_EQ(static_cast<bool>(small), c.u8_ok) << c.value;
    EXPECT_EQ(static_cast<bool>(large), c.u32_ok) << c.value;
  }
}

// A bad value deep inside a request names its whole path, under the argument
// error of its top-level key.
TEST(RequestReader, DeepErrorsNameTheirPath) {
  const Json crop = {{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}};
  const Json good_item = {{"path", "/a.png"}, {"crops", {{"1:1", crop}}}};
  // Four good items, so a case can break a later one and show that the index in the path is
  // counted and not just 0.
  Json items = Json::array({good_item, good_item, good_item, good_item});
  const Json channel = {{"name", "c"}, {"width", 10}, {"height", 10}, {"format", "png"}, {"quality", 90}};
  const Json frame = {{"path", "/a.png"}, {"delayMs", 100}};

  // Each case breaks one thing in a request that is otherwise well formed, so one error is
  // possible. In the paths, keys are joined by dots and array positions stand in brackets; a key
  // such as 1:1 is written as it is.
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"export_thumbnails",
       {{"items", [&] {
          Json bad = items;
          bad[3]["crops"]["1:1"]["w"] = "wide";
          return bad;
        }()},
        {"channels", {channel}}, {"outDir", "/out"}, {"naming", "prefix"}},
       "invalid args `items` for command `export_thumbnails`: "
       "items[3].crops.1:1.w: expected a number, got string"},
      {"export_thumbnails",
       {{"items", [&] {
          Json bad = items;
          bad[3]["crops"]["4:5"] = {{"x", 0}, {"y", 0}, {"w", 8}};
          return bad;
        }()},
        {"channels", {channel}}, {"outDir", "/out"}, {"naming", "prefix"}},
       "invalid args `items` for command `export_thumbnails`: items[3].crops.4:5: missing field `h`"},
      {"export_thumbnails",
       {{"items", [&] {
          Json bad = items;
          bad[1]["zooms"] = {{{"src", crop}, {"dest", 5}}};
          return bad;
        }()},
        {"channels", {channel}}, {"outDir", "/out"}, {"naming", "prefix"}},
       "invalid args `items` for command `export_thumbnails`: "
       "items[1].zooms[0].dest: expected an object, got 5"},
      {"export_thumbnails",
       {{"items", items}, {"channels", {channel, {{"name", "d"}}}}, {"outDir", "/out"}, {"naming", "prefix"}},
       "invalid args `channels` for command `export_thumbnails`: channels[1]: missing field `width`"},
      {"gif_build",
       {{"req",
         {{"outPath", "/o.gif"}, {"frames", {frame, frame, {{"path", "/c.png"}, {"delayMs", -5}}}},
          {"width", 4}, {"height", 4}}}},
       "invalid args `req` for command `gif_build`: "
       "req.frames[2].delayMs: expected an integer from 0 to 4294967295, got -5"},
      {"gif_build",
       {{"req",
         {{"outPath", "/o.gif"}, {"frames", {frame, frame, {{"path", "/c.png"}, {"delayMs", 1}, {"x", "left"}}}},
          {"width", 4}, {"height", 4}}}},
       "invalid args `req` for command `gif_build`: req.frames[2].x: expected a number or null, got string"},
      {"gif_build",
       {{"req", {{"outPath", "/o.gif"}, {"frames", {frame, frame, "scene"}}, {"width", 4}, {"height", 4}}}},
       "invalid args `req` for command `gif_build`: req.frames[2]: expected an object, got string"},
  };
  for (const auto& c : cases) {
    NullEventSink events;
    // The reply must be the argument error, although no test creates files such as /a.png.
    const Reply reply = dispatch(c.command, c.args, events);
    ASSERT_FALSE(reply) << c.error;
    EXPECT_EQ(reply.error(), c.error);
  }
}

}  // namespace
}  // namespace quillo::bridge
