#pragma once
// Builders for phone and studio files made in the tests with the libraries
// that write them (libheif with its HEVC and AV1 encoders, libtiff, lcms2),
// and helpers to tag files with colour profiles.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "test_images.h"

namespace quillo::imaging::testing {

enum class HeifCoding { Hevc, Av1 };

struct HeifSpec {
  HeifCoding coding = HeifCoding::Hevc;
  int orientation = 1;  // written as the file's own rotation and mirror boxes
  Bytes exif_tiff{};    // an EXIF block (TIFF structure) to carry as well
  Bytes icc{};          // a profile in the colour box
  bool p3_primaries = false;  // coded colour parameters instead: P3, sRGB curve
  bool lossless = false;
};
// An 8-bit RGB or RGBA picture, or a U16 RGB picture with 10 significant
// bits (HEVC only: the AV1 encoder here takes 8 bits).
Bytes encode_heif(const Picture& picture, const HeifSpec& spec = {});

// The Windows build carries libheif's decoders only. A build with the
// encoders also leaves every file it makes in the folder named by
// QUILLO_HEIF_FIXTURES, under a name taken from the picture and its coding;
// a build without them reads the same file back from there, so the wine run
// decodes exactly what the Linux run made before it. Without either, the
// tests that need such files skip.
bool can_make_heif();
#define QUILLO_NEEDS_HEIF()                                                         \
  do {                                                                              \
    if (!::quillo::imaging::testing::can_make_heif())                               \
      GTEST_SKIP() << "no HEVC or AV1 encoder in this build to make the fixture"; \
  } while (false)

struct TiffSpec {
  bool premultiplied = false;  // alpha stored associated
  bool tiled = false;
  int orientation = 0;
  Bytes icc{};
  std::vector<std::uint16_t> palette{};  // 3 x 256 entries: 8-bit palette picture from grey
};
// Grey, grey + alpha, RGB or RGBA, 8 or 16 bits, as stored.
Bytes encode_tiff(const Picture& picture, const TiffSpec& spec = {});

// An RGB TIFF whose header claims w x h with a few bytes of data.
Bytes tiff_claiming(std::uint32_t w, std::uint32_t h);

// A flat w x h RGB picture of one colour.
Picture flat(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Profiles made with lcms2: Display P3 (P3 primaries, D65, sRGB curve),
// lcms2's own sRGB written as a profile of the given version, and a grey
// one of gamma 2.2.
Bytes display_p3_profile();
Bytes srgb_profile(double version = 4.3);
Bytes grey_profile();
// A CMYK printing profile whose cyan ink also darkens green, unlike the
// naive formula.
Bytes cmyk_profile();
// What lcms2 makes of one inverted (Adobe-style) CMYK colour in sRGB.
std::uint32_t lcms_cmyk_to_srgb(const Bytes& profile, const std::uint8_t inverted[4]);
// What lcms2 makes of one 8-bit RGB colour of the profile's space in sRGB.
std::uint32_t lcms_to_srgb(const Bytes& profile, std::uint32_t rgb);

// The profile in APP2 segments of at most `chunk` profile bytes each, in
// the order given (1-based sequence numbers).
Bytes with_jpeg_icc(const Bytes& jpeg, const Bytes& icc, std::size_t chunk = 65519,
                    const std::vector<int>& order = {});
// The profile as a PNG iCCP chunk after IHDR.
Bytes with_png_icc(const Bytes& png, const Bytes& icc);
// The profile as a WebP ICCP chunk (extended container).
Bytes with_webp_icc(const Bytes& webp, const Bytes& icc);

// The bytes of a file, cut to the given share of its length.
Bytes truncated(const Bytes& file, double share);

}  // namespace quillo::imaging::testing
