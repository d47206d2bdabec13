/*
 * Checks that a large JPEG can be decoded at a fraction of its size without visibly changing the
 * thumbnail made from it. The first test covers the choice of divisor from channel sizes, crops
 * and margin, using numbers alone. The second writes real JPEGs in several orientations, loads
 * them reduced, scales the crop by the same divisor, and compares the render with one made from
 * the full decode.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>

#include "core/thumbs/export_fixtures.h"
#include "imaging/pixel_convert.h"
#include "imaging/render.h"
#include "imaging/source.h"
#include "thumbs/reduced_jpeg.h"

namespace quillo::thumbs {
namespace {

using bridge::Json;
using namespace export_fixtures;

TEST(ReductionDivisor, KeepsTheMarginForEveryChannel) {
  const ChannelSpec square{"sq", 1000, 1000, "png", 100};
  const ChannelSpec small{"s", 100, 100, "png", 100};
  const ChannelSpec tall{"t", 800, 1000, "png", 100};
  struct Case {
    const char* what;
    std::vector<ChannelSpec> channels;
    std::map<std::string, CropRect> crops;
    std::uint32_t w, h;
    double margin;
    std::uint32_t divisor;
  };
  // The divisor is the largest of 1, 2, 4 and 8 that leaves at least margin source pixels per
  // output pixel. A 3000-wide crop for 1000 has 3, and 3 / 1.5 = 2 allows 2; a height of 2900
  // gives 1.93, so only 1. The small channel could bear 20 but stops at 8, and its given 500-wide
  // crop gives 3.33, so 2.
  const std::vector<Case> cases = {
      {"centred crop 3000 wide for 1000", {square}, {}, 4000, 3000, 1.5, 2},
      {"too little to spare", {square}, {}, 4000, 2900, 1.5, 1},
      {"small channel alone", {small}, {}, 4000, 3000, 1.5, 8},
      {"the largest channel decides", {small, square}, {}, 4000, 3000, 1.5, 2},
      {"given crop, not the centred one", {small}, {{"1:1", {0, 0, 500, 500}}}, 4000, 3000, 1.5, 2},
      {"tall channel", {tall}, {}, 4000, 3000, 1.0, 2},
      {"wider margin", {small}, {}, 4000, 3000, 4.0, 4},
      {"zero-size channel ignored", {small, ChannelSpec{"z", 0, 10, "png", 1}}, {}, 4000, 3000, 1.5, 8},
  };
  for (const Case& c : cases) {
    ExportItem item{"p.jpg", c.crops, {}, {}};
    EXPECT_EQ(reduction_divisor(item, c.channels, c.w, c.h, c.margin), c.divisor) << c.what;
  }
  // The patch enlarges a 10x10 area to 20x20, so it needs the full resolution even though the
  // channel alone would allow 8.
  ExportItem with_inset{"p.jpg", {}, {}, {ZoomPatch{{0, 0, 10, 10}, {0, 0, 20, 20}}}};
  EXPECT_EQ(reduction_divisor(with_inset, {small}, 4000, 3000, 1.5), 1u) << "insets magnify";
}

// A JPEG whose colours change along both axes, with an EXIF orientation.
void write_jpeg(const fs::path& path, int width, int height, int orientation) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(255 * x / width);
      p[1] = static_cast<std::uint8_t>(255 * y / height);
      p[2] = static_cast<std::uint8_t>(((x / 40 + y / 40) % 2) * 200);  // squares: real detail
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A null buffer with size 0 makes the library allocate the output, which must go back through
  // tjFree once it is copied. The pitch of 0 means rows packed without padding.
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 92, 0);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  // Orientation 0 stands for a file with no EXIF segment at all, not for a tag with the value 0.
  if (orientation != 0) {
    // APP1 "Exif", little-endian TIFF with one entry: Orientation, SHORT.
    const std::vector<std::uint8_t> app1 = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0,
        1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0,
        0, 0, 0, 0};
    // The segment goes right after the two-byte start marker, ahead of the image data. Its length
    // field 0x22 is 34: the 36 bytes of the segment less its own two-byte marker.
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // caller decodes it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The reduced decode must give what a full decode and the Lanczos filter
// give, within a level or two, whatever the orientation.
TEST(ReducedJpeg, MatchesTheFullDecodeWithinALevelOrTwo) {
  ScratchDir dir("reduced");
  for (int orientation : {0, 6, 3, 8}) {
    const fs::path photo = dir.path() / ("p" + std::to_string(orientation) + ".jpg");
    write_jpeg(photo, 1200, 800, orientation);
    const ChannelSpec channel{"c", 150, 120, "png", 100};
    // The crop is in the coordinates of the turned picture, and it fits both 1200x800 and
    // 800x1200, so one rectangle serves all orientations.
    const CropRect given{100, 50, 500, 400};
    ExportItem item{photo.string(), {{"5:4", given}}, {}, {}};

    const auto reduced = load_reduced_jpeg(photo.string(), item, {channel});
    ASSERT_TRUE(reduced) << orientation;
    // The crop has 500 / 150 = 3.33 source pixels per output pixel. Halving leaves 1.67, while a
    // quarter would leave 0.83, fewer than the output needs.
    EXPECT_EQ(reduced->divisor, 2u);
    const bool turned = orientation == 6 || orientation == 8;
    // Orientations 6 and 8 are quarter turns that swap the sides, and full_width must be the width
    // after turning, before reduction.
    EXPECT_EQ(reduced->full_width, turned ? 800u : 1200u);

    auto full = imaging::decode_still(photo);
    ASSERT_TRUE(full) << full.error();
    ASSERT_EQ(full->width, reduced->full_width);
    const imaging::Picture expected =
        imaging::render_thumbnail(*full, given, 150, 120, {}, {}, {});

    // The crop must shrink with the picture: at a divisor of 2 it becomes 50, 25, 250, 200. Left
    // at full scale it would select a different part.
    const double f = 1.0 / reduced->divisor;
    const imaging::Picture got = imaging::render_thumbnail(
        reduced->picture, {given.x * f, given.y * f, given.w * f, given.h * f}, 150, 120, {}, {}, {});
    // The loop reads both buffers with one index, so a difference in size has to stop the test
    // here.
    ASSERT_EQ(got.data.size(), expected.data.size());
    double sum = 0;
    int worst = 0;
    std::size_t beyond_two = 0;
    for (std::size_t i = 0; i < got.data.size(); ++i) {
      const int d = std::abs(int{got.data[i]} - int{expected.data[i]});
      sum += d;
      worst = std::max(worst, d);
      // Counts the samples that differ by more than 2 levels. Sharp edges may differ more, so the
      // limit is a share under 5% and a mean below 1; the worst difference is only reported.
      beyond_two += d > 2;
    }
    const double mean = sum / static_cast<double>(got.data.size());
    EXPECT_LT(mean, 1.0) << "orientation " << orientation;
    EXPECT_LT(static_cast<double>(beyond_two) / static_cast<double>(got.data.size()), 0.05)
        << "orientation " << orientation << ", worst " << worst;
  }
}

}  // namespace
}  // namespace quillo::thumbs
