/*
 * Brings decoded pixels into sRGB with Little CMS and builds ICC profile bytes from chromaticities
 * and a tone curve. Both converters open the embedded profile, compare its colour space with the
 * picture's, create one transform and then run it a row at a time. Each refusal comes before the
 * first write to the picture, so a caller gets back either a converted picture or the untouched
 * one. Profiles and transforms sit in unique_ptr, which releases them on early returns.
 */
#include "imaging/color/color_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/codecs/codecs.h"

namespace quillo::imaging {

namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile open_profile(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// lcms walks the buffers by this description alone, so it must match the picture's channels and
// sample type; four channels take the default branch.
cmsUInt32Number layout_of(std::uint8_t channels, SampleType sample) {
  const bool deep = sample == SampleType::U16;
  switch (channels) {
    case 1:
      return deep ? TYPE_GRAY_16 : TYPE_GRAY_8;
    case 2:
      return deep ? TYPE_GRAYA_16 : TYPE_GRAYA_8;
    case 3:
      return deep ? TYPE_RGB_16 : TYPE_RGB_8;
    default:
      return deep ? TYPE_RGBA_16 : TYPE_RGBA_8;
  }
}

// True when the transform hands back every probe colour within one level.
// Such a profile is sRGB in all but its bytes (vendors ship many copies of
// it, v2 and v4, under many names), and converting would only round every
// pixel a second time.
template <class Sample>
bool keeps_colours(void* transform, std::uint8_t in_channels, std::uint8_t out_channels) {
  // One 8-bit level in units of Sample: 65535 / 255 = 257, so level 16 becomes 4112. The same
  // number is the tolerance of the comparison.
  constexpr int kScale = sizeof(Sample) == 1 ? 1 : 257;
  constexpr int kLevels = 17;  // 0, 16, ... 240, 255 on each axis
  const bool grey = in_channels <= 2;
  const int colours = grey ? kLevels : kLevels * kLevels * kLevels;
  std::vector<Sample> in(static_cast<std::size_t>(colours) * in_channels);
  std::vector<Sample> out(static_cast<std::size_t>(colours) * out_channels);
  // Step 15 gives 240 and step 16 gives 256, clipped to 255, so full white is probed too.
  const auto level = [](int i) { return std::min(i * 16, 255) * kScale; };
  for (int i = 0; i < colours; ++i) {
    Sample* p = &in[static_cast<std::size_t>(i) * in_channels];
    // The index read in base 17, one digit an axis: i = 300 gives 11, 0, 1, which are levels 176,
    // 0, 16. Grey uses the first digit alone.
    const int axes[3] = {i % kLevels, i / kLevels % kLevels, i / (kLevels * kLevels)};
    for (int c = 0; c < (grey ? 1 : 3); ++c) p[c] = static_cast<Sample>(level(axes[c]));
    // Even channel counts end in alpha, set opaque here; the comparison looks at colour only.
    if (in_channels % 2 == 0) p[in_channels - 1] = static_cast<Sample>(255 * kScale);
  }
  cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(colours));
  for (int i = 0; i < colours; ++i) {
    const Sample* p = &in[static_cast<std::size_t>(i) * in_channels];
    const Sample* q = &out[static_cast<std::size_t>(i) * out_channels];
    for (int c = 0; c < 3; ++c) {
      if (std::abs(int{q[c]} - int{p[grey ? 0 : c]}) > kScale) return false;
    }
  }
  return true;
}

// Gives the curve from coded value to linear light. The caller frees it, and gets null when lcms
// cannot build it.
cmsToneCurve* tone_curve(ToneCurve curve) {
  // Parametric type 4: Y = (aX + b)^g above d, Y = cX below.
  switch (curve) {
    case ToneCurve::Srgb: {
      // The order is g, a, b, c, d. Both legs meet at d: 0.04045 / 12.92 is about 0.0031, and so
      // is the power leg there.
      const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case ToneCurve::Bt709: {
      const double p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case ToneCurve::Gamma22:
      return cmsBuildGamma(nullptr, 2.2);
    case ToneCurve::Gamma28:
      return cmsBuildGamma(nullptr, 2.8);
    case ToneCurve::Linear:
      break;
  }
  return cmsBuildGamma(nullptr, 1.0);
}

}  // namespace

void convert_to_srgb(Picture& picture, std::span<const std::uint8_t> profile) {
  if (picture.empty() || picture.sample == SampleType::F32) return;
  const Profile source = open_profile(profile);
  if (!source) return;
  const bool grey = picture.channels <= 2;
  if (cmsGetColorSpace(source.get()) != (grey ? cmsSigGrayData : cmsSigRgbData)) return;
  const Profile srgb(cmsCreate_sRGBProfile());
  const std::uint8_t out_channels = grey ? picture.channels + 2 : picture.channels;
  // Without COPY_ALPHA lcms leaves extra channels unwritten, and grey with alpha, going to a
  // zeroed buffer, would turn fully transparent.
  const Transform transform(cmsCreateTransform(
      source.get(), layout_of(picture.channels, picture.sample), srgb.get(),
      layout_of(out_channels, picture.sample), INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
  if (!transform) return;
  const bool same = picture.sample == SampleType::U8
                        ? keeps_colours<std::uint8_t>(transform.get(), picture.channels,
                                                      out_channels)
                        : keeps_colours<std::uint16_t>(transform.get(), picture.channels,
                                                       out_channels);
  if (same) return;

  // For RGB this holds no pixels and only supplies the row size; for grey it becomes the result,
  // with one channel growing to three, or two to four.
  Picture out{picture.width, picture.height, out_channels, picture.sample, {}};
  // A grey picture grows threefold as RGB; past the budget it stays grey.
  if (grey && !codec::fits_memory(out.width, out.height, out.pixel_bytes())) return;
  if (grey) out.data.resize(out.row_bytes() * out.height);
  std::uint8_t* into = grey ? out.data.data() : picture.data.data();
  // Row by row keeps the work in cache; RGB is converted in place.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    cmsDoTransform(transform.get(), picture.data.data() + y * picture.row_bytes(),
                   into + y * out.row_bytes(), picture.width);
  }
  if (grey) picture = std::move(out);
}

bool cmyk_to_srgb(Picture& cmyk, std::span<const std::uint8_t> profile) {
  if (cmyk.channels != 4 || cmyk.sample != SampleType::U8) return false;
  const Profile source = open_profile(profile);
  if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return false;
  const Profile srgb(cmsCreate_sRGBProfile());
  // Adobe stores CMYK inverted: 255 is no ink, which lcms calls "reversed".
  const Transform transform(cmsCreateTransform(source.get(), TYPE_CMYK_8_REV, srgb.get(),
                                               TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
  if (!transform) return false;
  const std::size_t in_row = cmyk.row_bytes();
  const std::size_t out_row = static_cast<std::size_t>(cmyk.width) * 3;
  // Pixels shrink from four bytes to three, so a row is converted aside and then copied down. At
  // width 100, row 2 is read from bytes 800-1199 and written to 600-899.
  std::vector<std::uint8_t> row(out_row);
  // Each RGB row lands where it overwrites only CMYK rows already done.
  for (std::uint32_t y = 0; y < cmyk.height; ++y) {
    cmsDoTransform(transform.get(), cmyk.data.data() + y * in_row, row.data(), cmyk.width);
    std::memcpy(cmyk.data.data() + y * out_row, row.data(), out_row);
  }
  cmyk.channels = 3;
  cmyk.data.resize(out_row * cmyk.height);
  return true;
}

IccProfile rgb_profile(const Chromaticities& space, ToneCurve curve) {
  const cmsCIExyY white{space.white_x, space.white_y, 1.0};
  const cmsCIExyYTRIPLE primaries{{space.red_x, space.red_y, 1.0},
                                  {space.green_x, space.green_y, 1.0},
                                  {space.blue_x, space.blue_y, 1.0}};
  cmsToneCurve* tone = tone_curve(curve);
  if (tone == nullptr) return {};
  cmsToneCurve* curves[3] = {tone, tone, tone};
  const Profile made(cmsCreateRGBProfile(&white, &primaries, curves));
  // All three entries point at one curve, so it is freed once, and before the check so that a
  // failed profile does not leak it.
  cmsFreeToneCurve(tone);
  if (!made) return {};
  cmsUInt32Number size = 0;
  // With no buffer lcms only reports the size; the second call fills the bytes.
  if (!cmsSaveProfileToMem(made.get(), nullptr, &size)) return {};
  IccProfile bytes(size);
  if (!cmsSaveProfileToMem(made.get(), bytes.data(), &size)) return {};
  return bytes;
}

}  // namespace quillo::imaging
