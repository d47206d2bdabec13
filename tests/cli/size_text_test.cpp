/*
 * Runs parse_size over a table of texts, each paired with the size it must give, or nullopt for a
 * refusal.
 */
#include "cli/size_text.h"

#include <gtest/gtest.h>

namespace quillo::cli {
namespace {

// 4294967295 is the largest 32-bit value, so it parses while 4294967296 is refused. Zero sides are
// accepted; a sign, a space or a second x is not.
TEST(ParseSize, DigitsAroundOneXWithinThirtyTwoBits) {
  const struct {
    const char* text;
    std::optional<PixelSize> size;
  } cases[] = {
      {"1000x800", PixelSize{1000, 800}},
      {"1000X800", PixelSize{1000, 800}},
      {"0x0", PixelSize{0, 0}},
      {"4294967295x1", PixelSize{4294967295u, 1}},
      {"0004294967295x1", std::nullopt},  // more than ten digits
      {"4294967296x1", std::nullopt},
      {"x800", std::nullopt},
      {"1000x", std::nullopt},
      {"1000", std::nullopt},
      {"-1x5", std::nullopt},
      {"+1x5", std::nullopt},
      {" 1x5", std::nullopt},
      {"1x5 ", std::nullopt},
      {"1.5x5", std::nullopt},
      {"1x2x3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.size) << c.text;
}

}  // namespace
}  // namespace quillo::cli
