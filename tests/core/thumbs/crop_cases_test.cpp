// The page computes the ratio key and the centred crop too; both read these tables.
#include <gtest/gtest.h>

#include "core/cases.h"
#include "thumbs/naming.h"

namespace quillo::thumbs {
namespace {

using imaging::CropRect;

TEST(SharedCases, RatioKey) {
  const auto table = quillo::testing::load_cases("ratio_key");
  // A table without cases would let the loop pass without checking anything, so that counts as a
  // failure.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    EXPECT_EQ(ratio_key(c.at("width").get<std::uint32_t>(), c.at("height").get<std::uint32_t>()),
              c.at("key").get<std::string>())
        << c.dump();
  }
}

TEST(SharedCases, FitCrop) {
  const auto table = quillo::testing::load_cases("fit_crop");
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    // Both entries are pairs of width and height, and fit_crop() takes the channel's pair before
    // the photo's.
    const auto& ch = c.at("channel");
    const auto& ph = c.at("photo");
    const CropRect crop = fit_crop(ch[0].get<std::uint32_t>(), ch[1].get<std::uint32_t>(),
                                   ph[0].get<std::uint32_t>(), ph[1].get<std::uint32_t>());
    const auto& want = c.at("crop");
    // The table's numbers went through decimal text and other arithmetic, so they are compared
    // within a tiny distance and not for equality.
    EXPECT_NEAR(crop.x, want.at("x").get<double>(), 1e-9) << c.dump();
    EXPECT_NEAR(crop.y, want.at("y").get<double>(), 1e-9) << c.dump();
    EXPECT_NEAR(crop.w, want.at("w").get<double>(), 1e-9) << c.dump();
    EXPECT_NEAR(crop.h, want.at("h").get<double>(), 1e-9) << c.dump();
  }
}

}  // namespace
}  // namespace quillo::thumbs
