/*
 * Pins down the names under which extracted frames are cached, since a changed name would miss
 * folders that already exist. The hash is checked first against fixed vectors; the folder tests
 * then rely on it to check which bytes go in: path text, a 0xFF marker, write time and size. The
 * last test covers the frame file names.
 */
#include "imaging/cache_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "platform/paths.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;

TEST(SipHash13, MatchesReferenceVectorsForZeroKey) {
  // Messages 00 01 02 ... of each length, from the reference implementation.
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  };
  // The lengths lie on both sides of the eight-byte words SipHash reads: 7, 8 and 9, then 15 and
  // 16. A mistake in handling the leftover bytes or the length shows up there.
  const Case cases[] = {
      {0, 0xd1fba762150c532cULL},  {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},
      {8, 0xead411e67ebe2eeaULL},  {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL},
      {16, 0x8972188433a5c5b7ULL}, {63, 0x385d3e39e5f37359ULL},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> message(c.length);
    std::iota(message.begin(), message.end(), std::uint8_t{0});
    EXPECT_EQ(siphash13(message), c.hash) << "length " << c.length;
  }
  const std::string text = "siphash";
  EXPECT_EQ(siphash13(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            0x8264ceeccb16bcbeULL);
}

TEST(SipHash13, KeyChangesTheHash) {
  const std::uint8_t byte = 0;
  // The single byte 00 is also the length 1 message above, so this ties the keyed form to
  // siphash13.
  EXPECT_EQ(siphash13_keyed(0, 0, std::span(&byte, 1)), 0x68a914128e01e473ULL);
  EXPECT_NE(siphash13_keyed(1, 0, std::span(&byte, 1)), 0x68a914128e01e473ULL);
}

TEST(SourceCacheFolder, UnreadablePathHashesTextAndMarkerOnly) {
  // SipHash-1-3 of "/nonexistent/quillo/ANIM.GIF" followed by 0xFF, worked out by hand.
  EXPECT_EQ(source_cache_folder("/nonexistent/quillo/ANIM.GIF"),
            platform::user_cache_folder() / "nimbet-thumbnail-gif" / "35825636fadc2e1a");
}

TEST(SourceCacheFolder, HashesWriteTimeAndSizeLittleEndianAfterTheMarker) {
  testing::TempDir dir;
  const fs::path file = dir.write("a.gif", testing::Bytes(300, 1));
  // 2024-01-01 00:00:00 UTC.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds{std::chrono::seconds{1704067200}}));
  // Counted in 100 ns steps since 1601: (1,704,067,200 + 11,644,473,600) seconds x 10,000,000.
  const std::uint64_t time_1601 = 133'485'408'000'000'000ULL;
  const std::string text = file.string();
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0xFF);
  for (std::uint64_t v : {time_1601, std::uint64_t{300}}) {
    // Lowest byte first, eight bytes per value: the size 300 is 0x12C and becomes 2C 01 followed
    // by six zeros.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Sixteen hex digits, with leading zeros kept, and the terminating null.
  char expected[17];
  std::snprintf(expected, sizeof expected, "%016llx",
                static_cast<unsigned long long>(siphash13(bytes)));
  EXPECT_EQ(source_cache_folder(text).filename(), expected);
}

TEST(SourceCacheFolder, StableUntilTheFileChangesAndPerPathText) {
  testing::TempDir dir;
  const fs::path file = dir.write("b.gif", testing::Bytes(10, 1));
  const std::string text = file.string();
  const auto written = fs::last_write_time(file);
  const fs::path first = source_cache_folder(text);
  EXPECT_EQ(source_cache_folder(text), first);
  EXPECT_EQ(first.filename().string().size(), 16u);
  // The extra "." names the same file but is different text, and the text is hashed as given.
  EXPECT_NE(source_cache_folder((dir.path() / "." / "b.gif").string()), first);
  fs::last_write_time(file, written + std::chrono::seconds(5));
  EXPECT_NE(source_cache_folder(text), first);
  // Same write time, new size.
  dir.write("b.gif", testing::Bytes(11, 1));
  // Rewriting the file moved its write time, which alone would change the name. Putting the old
  // time back leaves the size, 11 against 10, as the only difference.
  fs::last_write_time(file, written);
  EXPECT_NE(source_cache_folder(text), first);
}

TEST(FrameFileName, PadsToFourDigitsAtLeast) {
  EXPECT_EQ(frame_file_name(0), "frame_0000.png");
  EXPECT_EQ(frame_file_name(7), "frame_0007.png");
  EXPECT_EQ(frame_file_name(9999), "frame_9999.png");
  EXPECT_EQ(frame_file_name(12345), "frame_12345.png");
}

}  // namespace
}  // namespace quillo::imaging
