// The endings a folder's pictures are found by, checked against the table
// the page's file dialog list is checked against too.
#include "imaging/image_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cases.h"

namespace quillo::imaging {
namespace {

TEST(ImageExtensions, MatchTheSharedTable) {
  const nlohmann::json table = testing::load_cases("image_extensions");
  const std::vector<std::string> ours(kImageExtensions.begin(), kImageExtensions.end());
  EXPECT_EQ(ours, table.at("extensions").get<std::vector<std::string>>());
  for (const auto& c : table.at("names")) {
    const std::string name = c.at("name");
    EXPECT_EQ(has_image_extension(name), c.at("picture").get<bool>()) << name;
  }
}

}  // namespace
}  // namespace quillo::imaging
