// Output names and inset placement are computed by the page too; both read these tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cases.h"
#include "imaging/geometry/render.h"
#include "thumbs/naming.h"
#include "thumbs/output_plan.h"

namespace quillo::thumbs {
namespace {

using imaging::CropRect;

// Splits an output name at each slash so it can be compared with the list of parts in the table:
// "a/b.png" gives {"a", "b.png"}, and a name with no slash gives a single part.
std::vector<std::string> split_parts(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
    parts.push_back(name.substr(start, slash - start));
  // The text after the last slash is added outside the loop, so the result has at least one part,
  // and a trailing slash would show up as an empty last part.
  parts.push_back(name.substr(start));
  return parts;
}

// Reads with at(), which throws on a missing key, so an incomplete table entry fails the test
// instead of passing as zero.
CropRect rect(const nlohmann::json& j) {
  return {j.at("x").get<double>(), j.at("y").get<double>(), j.at("w").get<double>(),
          j.at("h").get<double>()};
}

TEST(SharedCases, OutputName) {
  const auto table = quillo::testing::load_cases("output_name");
  // An empty table would let the loop below pass without checking a thing.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const auto& ch = c.at("channel");
    const ChannelSpec channel{ch.at("name").get<std::string>(), ch.at("width").get<std::uint32_t>(),
                              ch.at("height").get<std::uint32_t>(),
                              ch.at("format").get<std::string>(),
                              ch.at("quality").get<std::uint8_t>()};
    // The extension is worked out first because it depends on whether the source is animated and
    // on the animation mode, not on the channel's format alone; output_name then takes it as
    // given.
    const std::string extension(output_extension(
        channel, c.at("animated").get<bool>(), anim_mode(c.at("animFormat").get<std::string>())));
    const std::string name = output_name(channel, stem_of(c.at("file").get<std::string>()),
                                         c.at("naming").get<std::string>(), extension);
    EXPECT_EQ(split_parts(name), c.at("expect").get<std::vector<std::string>>()) << c.dump();
  }
}

ChannelSpec channel_of(const nlohmann::json& ch) {
  return {ch.at("name").get<std::string>(), ch.at("width").get<std::uint32_t>(),
          ch.at("height").get<std::uint32_t>(), ch.at("format").get<std::string>(),
          ch.at("quality").get<std::uint8_t>()};
}

// Plans all photos and channels of a case in one call, since whether an output has to be renamed
// can depend on the other outputs of the same export.
TEST(SharedCases, OutputPlan) {
  const auto table = quillo::testing::load_cases("output_plan");
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    std::vector<ChannelSpec> channels;
    for (const auto& ch : c.at("channels")) channels.push_back(channel_of(ch));
    std::vector<std::string> paths;
    for (const auto& photo : c.at("photos")) paths.push_back(photo.at("path").get<std::string>());
    const auto plan = plan_outputs(paths, channels, c.at("naming").get<std::string>());
    // This must stop the test on failure, because the plan is indexed below on the strength of
    // this size.
    ASSERT_EQ(plan.size(), paths.size() * channels.size()) << c.at("why");
    const AnimMode mode = anim_mode(c.at("animFormat").get<std::string>());
    std::vector<std::vector<std::string>> names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      names.emplace_back();
      for (std::size_t k = 0; k < channels.size(); ++k) {
        const bool animated = c.at("photos")[i].at("animated").get<bool>();
        // The plan runs photo by photo, with the channels in order inside each photo: with 3
        // channels, photo 1 and channel 2 are at 1 * 3 + 2 = 5.
        const PlannedOutput& output = plan[i * channels.size() + k];
        // A planned base has no extension, so it is added here per photo and channel: one channel
        // can give different extensions for a still and an animated photo.
        names.back().push_back(output.base + "." +
                               std::string(output_extension(channels[k], animated, mode)));
        // A job is marked renamed exactly when its name is not the one the
        // scheme alone gives.
        EXPECT_EQ(output.renamed, output.base != output_base(channels[k], stem_of(paths[i]),
                                                             c.at("naming").get<std::string>()))
            << c.at("why");
      }
    }
    EXPECT_EQ(names, c.at("expect").get<std::vector<std::vector<std::string>>>()) << c.at("why");
  }
}

// Compares whole pixels exactly, since a difference of one pixel would make the page's preview
// disagree with the rendered file. Left and top are read as signed numbers, width and height as
// unsigned ones.
TEST(SharedCases, InsetPlacement) {
  const auto table = quillo::testing::load_cases("inset_placement");
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const imaging::InsetPlacement at =
        imaging::inset_placement(rect(c.at("crop")), c.at("width").get<std::uint32_t>(), rect(c.at("dest")));
    const auto& want = c.at("expect");
    EXPECT_EQ(at.left, want.at("left").get<std::int64_t>()) << c.dump();
    EXPECT_EQ(at.top, want.at("top").get<std::int64_t>()) << c.dump();
    EXPECT_EQ(at.width, want.at("width").get<std::uint32_t>()) << c.dump();
    EXPECT_EQ(at.height, want.at("height").get<std::uint32_t>()) << c.dump();
  }
}

}  // namespace
}  // namespace quillo::thumbs
