// Embedded colour profiles: pictures leave the decoders in sRGB.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "imaging/source.h"
#include "test_images.h"
#include "wide_images.h"

namespace quillo::imaging {
namespace {

using testing::Bytes;
using testing::TempDir;

// Left half pure P3 red, right half a P3 orange that sRGB can hold.
constexpr std::uint32_t kRed = 0xFF0000, kOrange = 0xC8783C;

// Each half is 16 pixels wide, so the colour border falls on a JPEG block edge, and samples at x 8
// and 24 in row 8 lie well inside one colour.
Picture two_colours() {
  Picture p = testing::flat(32, 16, 0xFF, 0, 0);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 16; x < 32; ++x) {
      std::uint8_t* o = &p.data[(y * 32 + x) * 3];
      o[0] = 0xC8;
      o[1] = 0x78;
      o[2] = 0x3C;
    }
  }
  return p;
}

// A failed decode is recorded without stopping the test, and an empty picture comes back. Callers
// that read pixels must check the width or channels first.
Picture decode(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  auto picture = decode_still(dir.write(name, bytes));
  if (!picture) ADD_FAILURE() << name << ": " << picture.error();
  return picture ? std::move(*picture) : Picture{};
}

// Compares red, green and blue separately, so 0xC8783C matches 0xC9773C but not 0xCA783C. The
// casts to int keep a negative difference from wrapping round.
bool within_one_level(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        1) {
      return false;
    }
  }
  return true;
}

// Two files with the same pixels, one of which declares a wide colour space. The untagged twin
// shows which colour values the file really stores.
struct Tagged {
  const char* what;
  Bytes with_profile;
  Bytes without;
};

std::vector<Tagged> p3_files(const Bytes& p3) {
  const Picture picture = two_colours();
  const Bytes jpeg = testing::encode_jpeg(picture, 0, 100);
  testing::PngSpec png_spec;
  png_spec.width = 32;
  png_spec.height = 16;
  png_spec.colour_type = 2;
  png_spec.raw.assign(picture.data.begin(), picture.data.end());
  const Bytes png = testing::encode_png(png_spec);
  const Bytes webp = testing::encode_webp(picture, true);
  testing::HeifSpec heic_spec;
  heic_spec.icc = p3;
  testing::HeifSpec avif_spec;
  avif_spec.coding = testing::HeifCoding::Av1;
  // This file carries no ICC profile; its colour space is announced only by the primaries coded
  // with the picture. Copying avif_spec keeps both twins in AV1.
  testing::HeifSpec avif_p3_spec = avif_spec;
  avif_p3_spec.p3_primaries = true;
  testing::TiffSpec tiff_spec;
  tiff_spec.icc = p3;
  // Rounded up so that three segments hold the whole profile: 500 bytes give pieces of 167, 167
  // and 166. Rounding down would leave bytes over for a fourth.
  const std::size_t third = p3.size() / 3 + 1;
  std::vector<Tagged> files{
      {"JPEG APP2", testing::with_jpeg_icc(jpeg, p3), jpeg},
      {"JPEG APP2 in three segments, out of order", testing::with_jpeg_icc(jpeg, p3, third, {2, 3, 1}),
       jpeg},
      {"PNG iCCP", testing::with_png_icc(png, p3), png},
      {"WebP ICCP", testing::with_webp_icc(webp, p3), webp},
      {"TIFF tag", testing::encode_tiff(picture, tiff_spec), testing::encode_tiff(picture)},
  };
  // Without a HEIF encoder these two formats are left out and the others are still tested.
  if (testing::can_make_heif()) {
    files.push_back(
        {"HEIC colr", testing::encode_heif(picture, heic_spec), testing::encode_heif(picture)});
    files.push_back({"AVIF coded P3 primaries", testing::encode_heif(picture, avif_p3_spec),
                     testing::encode_heif(picture, avif_spec)});
  }
  return files;
}

TEST(ColourProfiles, DisplayP3PhotosComeOutAsLcmsConvertsThemToSrgb) {
  const Bytes p3 = testing::display_p3_profile();
  // lcms2 clips pure P3 red to sRGB's own red; the orange shows that the
  // conversion happened at all.
  std::printf("P3 red -> sRGB %06X, P3 orange -> sRGB %06X\n", testing::lcms_to_srgb(p3, kRed),
              testing::lcms_to_srgb(p3, kOrange));
  // If lcms2 moved the orange by no more than one level, a decoder that ignored profiles would
  // pass the loop below.
  ASSERT_FALSE(within_one_level(testing::lcms_to_srgb(p3, kOrange), kOrange));
  TempDir dir;
  for (const Tagged& file : p3_files(p3)) {
    const Picture tagged = decode(dir, "tagged", file.with_profile);
    const Picture plain = decode(dir, "plain", file.without);
    // Stops before rgb_at reads from the empty picture that a failed decode returns.
    ASSERT_EQ(tagged.width, 32u) << file.what;
    ASSERT_EQ(plain.width, 32u) << file.what;
    for (std::uint32_t x : {8u, 24u}) {
      // The expected colour starts from what the untagged twin decodes to, not from the constants
      // above. Losses from JPEG or HEVC coding are thus on both sides, and only the colour
      // conversion is measured.
      const std::uint32_t stored = testing::rgb_at(plain, x, 8);
      const std::uint32_t expected = testing::lcms_to_srgb(p3, stored);
      EXPECT_TRUE(within_one_level(testing::rgb_at(tagged, x, 8), expected))
          << file.what << " at x " << x << ": got " << std::hex << testing::rgb_at(tagged, x, 8)
          << ", lcms2 gives " << expected << " for stored " << stored;
    }
  }
}

TEST(ColourProfiles, SrgbAndUnusableProfilesLeaveEveryBitAsItWas) {
  const Picture picture = testing::quadrants(32, 16);
  const Bytes jpeg = testing::encode_jpeg(picture);
  Bytes garbage(300, 0x5A);
  const Bytes p3 = testing::display_p3_profile();
  const std::size_t third = p3.size() / 3 + 1;
  // Segments 1 and 3 of three: the profile cannot be put together again, so it has to be ignored
  // as a whole.
  Bytes missing_part = testing::with_jpeg_icc(jpeg, p3, third, {1, 3});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"sRGB profile, version 4", testing::with_jpeg_icc(jpeg, testing::srgb_profile(4.3))},
      {"sRGB profile, version 2", testing::with_jpeg_icc(jpeg, testing::srgb_profile(2.1))},
      {"damaged profile", testing::with_jpeg_icc(jpeg, garbage)},
      {"profile with a segment missing", missing_part},
      {"grey profile on colour pixels", testing::with_jpeg_icc(jpeg, testing::grey_profile())},
  };
  TempDir dir;
  const Picture plain = decode(dir, "plain.jpg", jpeg);
  for (const Case& c : cases) {
    const Picture tagged = decode(dir, "tagged.jpg", c.bytes);
    EXPECT_EQ(tagged.channels, plain.channels) << c.what;
    // Exact equality is fair even for JPEG, because both files hold the same compressed pixels. A
    // profile that is already sRGB must not cost even a rounding step, and an unusable one must
    // neither change the pixels nor make the decode fail.
    EXPECT_TRUE(tagged.data == plain.data) << c.what;
  }
}

TEST(ColourProfiles, ProfiledCmykJpegsUseTheirProfile) {
  // Stored inverted: half cyan ink, no other ink.
  const std::uint8_t stored[4] = {128, 255, 255, 255};
  const Bytes jpeg = testing::encode_cmyk_jpeg(16, 16, stored);
  const Bytes profile = testing::cmyk_profile();
  TempDir dir;
  const Picture naive = decode(dir, "naive.jpg", jpeg);
  const Picture profiled = decode(dir, "profiled.jpg", testing::with_jpeg_icc(jpeg, profile));
  ASSERT_EQ(profiled.channels, 3);
  const std::uint32_t expected = testing::lcms_cmyk_to_srgb(profile, stored);
  EXPECT_TRUE(within_one_level(testing::rgb_at(profiled, 8, 8), expected))
      << std::hex << testing::rgb_at(profiled, 8, 8) << " vs " << expected;
  // Without this check the test would also pass if the plain CMYK conversion happened to land on
  // the profile's colour.
  EXPECT_FALSE(within_one_level(testing::rgb_at(naive, 8, 8), expected))
      << "the profile should make a difference here";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Single quotes carry paths with spaces through the shell. The program's output is discarded, so
// the exit status is the only thing checked here, and a failed ASSERT leaves this helper but not
// the calling test.
void export_to(const std::filesystem::path& out, const std::vector<std::filesystem::path>& photos) {
  std::string command =
      std::string("'") + QUILLO_CLI + "' export --naming suffix --channel 'C:16x16:png' --out '" +
      out.string() + "'";
  for (const auto& photo : photos) command += " '" + photo.string() + "'";
  command += " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ColourProfilesCli, ExportsCarryConvertedColoursAndSrgbPhotosExportUnchanged) {
#ifdef _WIN32
  GTEST_SKIP() << "the program is started through a POSIX shell, as in the command-line tests";
#endif
  QUILLO_NEEDS_HEIF();
  TempDir dir;
  const Bytes p3 = testing::display_p3_profile();
  // One flat colour, so scaling 64 x 64 down to 16 x 16 cannot shift the value that is compared.
  const Picture orange = testing::flat(64, 64, 0xC8, 0x78, 0x3C);
  const Bytes jpeg = testing::encode_jpeg(orange, 0, 100);
  testing::HeifSpec heic_spec;
  heic_spec.icc = p3;
  const auto p3_jpeg = dir.write("p3-jpeg.jpg", testing::with_jpeg_icc(jpeg, p3));
  const auto p3_heic = dir.write("p3-heic.heic", testing::encode_heif(orange, heic_spec));
  const auto plain_heic = dir.write("plain-heic.heic", testing::encode_heif(orange));
  const auto plain_jpeg = dir.write("plain.jpg", jpeg);
  const auto srgb_jpeg = dir.write("srgb.jpg", testing::with_jpeg_icc(jpeg, testing::srgb_profile()));
  const auto out = dir.path() / "out";
  // The suffix naming builds each output name from the photo's stem and the channel, as in
  // p3-jpeg_C.png, so the stems have to differ.
  export_to(out, {p3_jpeg, p3_heic, plain_heic, plain_jpeg, srgb_jpeg});

  // The stored colour is what the untagged twin decodes to.
  for (const auto& [tagged_photo, plain_photo] :
       std::vector<std::pair<std::filesystem::path, std::filesystem::path>>{
           {p3_jpeg, plain_jpeg}, {p3_heic, plain_heic}}) {
    auto stored = decode_still(plain_photo);
    ASSERT_TRUE(stored) << stored.error();
    const auto written = decode_still(out / (tagged_photo.stem().string() + "_C.png"));
    ASSERT_TRUE(written) << written.error();
    const std::uint32_t expected = testing::lcms_to_srgb(p3, testing::rgb_at(*stored, 32, 32));
    EXPECT_TRUE(within_one_level(testing::rgb_at(*written, 8, 8), expected))
        << tagged_photo << ": got " << std::hex << testing::rgb_at(*written, 8, 8)
        << ", lcms2 gives " << expected;
  }
  // Compares the written files byte for byte, so a profile or note carried into only one of them
  // would also be noticed. The next line rules out two missing files comparing equal as empty
  // strings.
  EXPECT_EQ(read_file(out / "srgb_C.png"), read_file(out / "plain_C.png"));
  EXPECT_FALSE(read_file(out / "srgb_C.png").empty());
}

}  // namespace
}  // namespace quillo::imaging
