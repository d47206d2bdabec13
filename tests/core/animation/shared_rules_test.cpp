// The scene placement and the photo name order, checked against the case
// tables the page's tests read too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "animation/gif_build.h"
#include "animation/natural_order.h"
#include "core/cases.h"

namespace quillo::animation {
namespace {

// A case leaves a key out to mean "not given". A key that is present must hold a number, since
// get<double> throws on null.
std::optional<double> optional_number(const nlohmann::json& c, const char* key) {
  return c.contains(key) ? std::optional<double>(c.at(key).get<double>()) : std::nullopt;
}

TEST(SharedRules, ScenePlacementMatchesTheTable) {
  const nlohmann::json table = testing::load_cases("scene_placement");
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const auto& picture = c.at("picture");
    const auto& canvas = c.at("canvas");
    // A case may give any mix of scale, x and y. The ones it leaves out reach place_scene as
    // nullopt, so the table also covers the defaults.
    const ScenePlacement at = place_scene(picture[0], picture[1], canvas[0], canvas[1],
                                          optional_number(c, "scale"), optional_number(c, "x"),
                                          optional_number(c, "y"));
    const auto& expect = c.at("expect");
    EXPECT_EQ(at.width, expect.at("width").get<std::uint32_t>());
    EXPECT_EQ(at.height, expect.at("height").get<std::uint32_t>());
    // Read as signed, unlike the sizes, so a negative offset in the table compares correctly.
    EXPECT_EQ(at.left, expect.at("left").get<std::int64_t>());
    EXPECT_EQ(at.top, expect.at("top").get<std::int64_t>());
  }
}

TEST(SharedRules, NaturalOrderMatchesTheTable) {
  const nlohmann::json table = testing::load_cases("natural_order");
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    // The whole list is compared, so the table also fixes where names that rank as equal end up.
    EXPECT_EQ(natural_sort_by_name(c.at("paths").get<std::vector<std::string>>()),
              c.at("expect").get<std::vector<std::string>>());
  }
}

}  // namespace
}  // namespace quillo::animation
