#include "imaging/codecs/jpeg_encoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>

namespace quillo::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Shading, edges and grain in every channel, as in a product photo.
Picture photo_like(std::uint32_t w, std::uint32_t h) {
  Picture p = make_rgba(w, h);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < p.data.size(); ++i) {
    const std::uint32_t x = (i / 4) % w, y = (i / 4) / w, c = i % 4;
    state = state * 1664525u + 1013904223u;
    const double shade = 128 + 80 * std::sin(x / (9.0 + 5 * c)) * std::cos(y / 17.0) +
                         ((x / 24 + y / 24) % 2 ? 30 : -30) + static_cast<int>(state >> 28) - 8;
    p.data[i] = c == 3 ? 255 : static_cast<std::uint8_t>(std::clamp(shade, 0.0, 255.0));
  }
  return p;
}

struct Decoded {
  int subsampling = -1;
  Bytes rgb;
};

Decoded decode(const Bytes& jpeg) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = -1, space = 0;
  Decoded out;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space) == 0) {
    out.subsampling = sub;
    out.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) {
      out.rgb.clear();
    }
  }
  tjDestroy(tj);
  return out;
}

// The same picture through the library's fixed tables and otherwise the
// same coding choices: only the entropy coding may differ.
Bytes with_standard_tables(const Picture& rgba, int quality, int subsampling) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgba.data.data(), static_cast<int>(rgba.width), 0,
              static_cast<int>(rgba.height), TJPF_RGBA, &buf, &size, subsampling, quality,
              TJFLAG_ACCURATEDCT);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

TEST(JpegEncoder, FullColourFromQuality90FittedTablesAndTheAccurateDct) {
  const Picture photo = photo_like(160, 120);
  JpegEncoder encoder(photo);
  const std::pair<int, int> cases[] = {{1, TJSAMP_420},  {40, TJSAMP_420}, {75, TJSAMP_420},
                                       {89, TJSAMP_420}, {90, TJSAMP_444}, {95, TJSAMP_444},
                                       {100, TJSAMP_444}};
  for (const auto& [quality, subsampling] : cases) {
    SCOPED_TRACE(quality);
    const auto ours = encoder.encode(quality);
    ASSERT_TRUE(ours) << ours.error();
    const Decoded mine = decode(*ours);
    EXPECT_EQ(mine.subsampling, subsampling);
    const Bytes standard = with_standard_tables(photo, quality, subsampling);
    // Fitted tables code the same coefficients in fewer bytes...
    EXPECT_LT(ours->size(), standard.size());
    // ...and they are the same coefficients: the accurate DCT, pixel for pixel.
    ASSERT_FALSE(mine.rgb.empty());
    EXPECT_EQ(mine.rgb, decode(standard).rgb);
  }
}

TEST(JpegEncoder, ALibraryErrorIsReturnedNotFatal) {
  // Beyond the format's largest side: the library refuses it mid-setup.
  const Picture too_wide = make_rgba(70000, 1);
  JpegEncoder encoder(too_wide);
  const auto file = encoder.encode(90);
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("65500"), std::string::npos) << file.error();
  // The encoder is usable again after the error.
  JpegEncoder small(photo_like(8, 8));
  EXPECT_TRUE(small.encode(90));
}

}  // namespace
}  // namespace quillo::imaging
