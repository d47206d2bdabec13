/*
 * Reads one shared case table and checks both delay functions against the milliseconds listed for
 * the same num and den.
 */
#include "animation/frame_delay.h"

#include <gtest/gtest.h>

#include "core/cases.h"

namespace {

using quillo::animation::exported_frame_delay_ms;
using quillo::animation::loaded_scene_delay_ms;

TEST(FrameDelay, EachUseHasItsFloorOverOneTable) {
  const auto table = quillo::testing::load_cases("frame_delays");
  // An empty table would let the loop pass without checking a single case.
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    const auto num = c["num"].get<std::uint32_t>();
    const auto den = c["den"].get<std::uint32_t>();
    EXPECT_EQ(loaded_scene_delay_ms(num, den), c["loadedScene"].get<std::uint32_t>()) << c["why"];
    EXPECT_EQ(exported_frame_delay_ms(num, den), c["exportedFrame"].get<std::uint32_t>()) << c["why"];
  }
}

}  // namespace
