// The table of formats: each file's first bytes pick exactly one row, and
// the endings a folder's pictures are found by match the table the page's
// file dialog list is checked against too.
#include "imaging/codecs/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cases.h"

namespace quillo::imaging {
namespace {

// The shortest start of a file each row must take as its own, and no other
// row may: a signature that two rows took would make the order of the
// table decide.
TEST(FormatTable, EachSignaturePicksItsOwnRowOnly) {
  using namespace std::string_view_literals;
  using Head = std::vector<std::uint8_t>;
  const auto text = [](std::string_view s, std::size_t pad = 0) {
    Head bytes(s.begin(), s.end());
    bytes.resize(bytes.size() + pad, 0);
    return bytes;
  };
  const std::vector<std::pair<std::string, Head>> cases = {
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}},
      {"PNG", text("\x89PNG\r\n\x1A\n")},
      {"GIF", text("GIF87a")},
      {"GIF", text("GIF89a")},
      {"WebP", text("RIFF\0\0\0\0WEBPVP8 "sv)},
      {"BMP", text("BM", 16)},
      {"HEIF", text("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"sv)},
      {"HEIF", text("\0\0\0\x14" "ftypavif\0\0\0\0avif"sv)},
      {"TIFF", text("II*\0"sv, 4)},
      {"TIFF", text("MM\0*"sv, 4)},
      {"TIFF", text("II+\0"sv, 4)},
  };
  for (const auto& [name, head] : cases) {
    int taken = 0;
    for (const codec::FormatRow& format : codec::format_table()) {
      if (format.sniff(head)) {
        ++taken;
        EXPECT_EQ(format.name, name);
      }
    }
    EXPECT_EQ(taken, 1) << name;
    ASSERT_NE(codec::format_of(head), nullptr) << name;
  }
  // Near misses: too short to tell, a video in the HEIF container, text.
  for (const Head& head : {text("BM"), text("\0\0\0\x14" "ftypisom\0\0\0\0mp41"sv),
                           text("RIFF\0\0\0\0WAVEfmt "sv), text("hello, world")}) {
    EXPECT_EQ(codec::format_of(head), nullptr);
  }
}

TEST(ImageExtensions, MatchTheSharedTable) {
  const nlohmann::json table = testing::load_cases("image_extensions");
  std::vector<std::string> ours;
  for (const codec::FormatRow& format : codec::format_table()) {
    ours.insert(ours.end(), format.endings.begin(), format.endings.end());
  }
  auto shared = table.at("extensions").get<std::vector<std::string>>();
  std::ranges::sort(ours);
  std::ranges::sort(shared);
  EXPECT_EQ(ours, shared);
  for (const auto& c : table.at("names")) {
    const std::string name = c.at("name");
    EXPECT_EQ(has_image_extension(name), c.at("picture").get<bool>()) << name;
  }
}

}  // namespace
}  // namespace quillo::imaging
