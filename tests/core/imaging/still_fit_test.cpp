/*
 * Checks that a still picture can be fitted under a byte ceiling, by searching for the highest
 * JPEG quality that fits or by turning a PNG into a palette picture. A synthetic photo is encoded
 * first to learn its real sizes, and ceilings are largely set from those, at or one byte below a
 * known size. Results are then judged from the encoded bytes through the JPEG and PNG libraries
 * and by comparing pixels. The search is also driven alone with a recording encoder, followed by
 * the saving path and the wording of sizes.
 */
#include "imaging/still_fit.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "imaging/codecs/jpeg_encoder.h"
#include "imaging/codecs/png_writer.h"
#include "imaging/codecs/still_writer.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;

// Like a product photo for the encoders: smooth shading, edges and grain,
// so JPEG sizes fall steadily with quality and a lossless PNG is large.
Picture photo_like(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
  Picture p = make_rgba(w, h);
  // One generator runs through the whole picture, stepping once per colour sample, so the same
  // seed and size give the same pixels. Another seed changes the grain but not the shading.
  std::uint32_t state = seed * 2654435761u + 7;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = &p.data[(static_cast<std::size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        // Shade stays within 33 to 223 and grain adds -16 to 15, so samples land between 17 and
        // 238. The waves differ per channel, and the 32-pixel checkerboard supplies the edges.
        const double shade = 128 + 70 * std::sin(x / (13.0 + 4 * c)) * std::cos(y / 19.0) +
                             ((x / 32 + y / 32) % 2 ? 25 : -25);
        // Takes the top five bits, since the low bits of such a generator repeat after short
        // periods.
        const int grain = static_cast<int>(state >> 27) - 16;
        px[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(shade) + grain, 0, 255));
      }
      px[3] = 255;
    }
  }
  return p;
}

// Leaves the colour resolution to the encoder's default, unlike the calls below that pass it
// explicitly.
std::uint64_t jpeg_size(const Picture& picture, int quality) {
  JpegEncoder encoder(picture);
  return encoder.encode(quality)->size();
}

// Whether a JPEG keeps its colour at full resolution.
bool full_chroma(const Bytes& jpeg) {
  tjhandle tj = tjInitDecompress();
  // The subsampling starts at -1, so a header that yields nothing reads as not full resolution.
  int w = 0, h = 0, sub = -1, space = 0;
  tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub,
                      &space);
  tjDestroy(tj);
  return sub == TJSAMP_444;
}

// Colour type and palette length of a PNG in memory.
std::pair<int, std::size_t> png_kind(const Bytes& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  // The context reads straight from this buffer, so the PNG must outlive it.
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr ihdr{};
  spng_get_ihdr(ctx, &ihdr);
  spng_plte plte{};
  // A file without a palette makes the call return an error, which is reported as zero entries.
  const std::size_t entries = spng_get_plte(ctx, &plte) == 0 ? plte.n_entries : 0;
  spng_ctx_free(ctx);
  return {ihdr.color_type, entries};
}

// Peak signal-to-noise ratio in decibels over the colour channels, skipping every fourth byte as
// alpha. Both pictures must be RGBA of the same size. If every colour sample is off by 10, the
// mean square is 100 and the result is about 28.1.
double psnr(const Picture& a, const Picture& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a.data[i]) - b.data[i];
    sum += d * d;
    ++n;
  }
  // Identical colour would divide by zero, so it returns 99, which callers use as the mark of an
  // exact match.
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

Picture decode(const Bytes& file) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "f";
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before decoding starts. The name has no extension, so the format has to be told from the
  // content.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  auto decoded = decode_still(path);
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error());
  return decoded ? to_rgba8(*decoded) : Picture{};
}

TEST(FitStill, EveryKindOfOutcomeUnderACeiling) {
  const Picture photo = photo_like(256, 256);
  const std::uint64_t at90 = jpeg_size(photo, 90);
  const std::uint64_t at70 = jpeg_size(photo, 70);
  const std::uint64_t at40 = jpeg_size(photo, 40);
  const std::uint64_t lossless = encode_png(photo)->size();
  // The ceilings below mean what their names say only if sizes really rise with quality.
  ASSERT_LT(at40, at70);
  ASSERT_LT(at70, at90);

  enum class Want { SameQuality, Lowered, Lossless, Palette, Fails };
  struct Case {
    const char* what;
    const char* format;
    std::uint8_t quality;
    std::uint64_t max_bytes;
    Want want;
    std::uint64_t smallest = 0;  // for Fails: the size the text must name
  };
  // A ceiling is inclusive: at90 itself fits at the first try, while at90 - 1 forces a search. The
  // at40 pair relies on 40 being the lowest quality a search from 90 may reach, so that one byte
  // less fails and names at40 as the smallest size.
  const Case cases[] = {
      {"jpeg fits first time", "jpg", 90, at90, Want::SameQuality},
      {"jpeg needs the search", "jpg", 90, at70, Want::Lowered},
      {"jpeg just under the first try", "jpg", 90, at90 - 1, Want::Lowered},
      {"jpeg only at the floor", "jpg", 90, at40, Want::Lowered},
      {"jpeg below the floor", "jpg", 90, at40 - 1, Want::Fails, at40},
      {"jpeg already below the floor is tried alone", "jpg", 30, jpeg_size(photo, 30) - 1,
       Want::Fails, jpeg_size(photo, 30)},
      {"png lossless fits", "png", 90, lossless, Want::Lossless},
      {"png becomes a palette picture", "png", 90, lossless - 1, Want::Palette},
      {"png: nothing fits", "png", 90, 2000, Want::Fails},
      {"a 100-byte ceiling, jpeg", "jpg", 90, 100, Want::Fails},
      {"a 100-byte ceiling, png", "png", 90, 100, Want::Fails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fitted = fit_still(photo, c.format, c.quality, c.max_bytes);
    if (c.want == Want::Fails) {
      ASSERT_FALSE(fitted);
      EXPECT_NE(fitted.error().find(ceiling_size_text(c.max_bytes) + " 이하로"), std::string::npos)
          << fitted.error();
      // Zero means that the smallest size is not known here, so just the ceiling's part of the
      // message is checked.
      if (c.smallest != 0) {
        EXPECT_EQ(fitted.error(), ceiling_failure(c.max_bytes, c.smallest));
      }
      continue;
    }
    ASSERT_TRUE(fitted) << fitted.error();
    EXPECT_LE(fitted->file.size(), c.max_bytes);
    const Picture back = decode(fitted->file);
    ASSERT_EQ(back.width, 256u);
    switch (c.want) {
      case Want::SameQuality:
        EXPECT_EQ(fitted->fit.quality, 90);
        EXPECT_FALSE(fitted->fit.lowered);
        // A file that fits at the requested quality must cost a single encode.
        EXPECT_EQ(fitted->fit.encodes, 1);
        break;
      case Want::Lowered: {
        const int q = fitted->fit.quality;
        EXPECT_TRUE(fitted->fit.lowered);
        EXPECT_GE(q, kQualityFloor);
        EXPECT_LE(q, 90);
        // The highest that fits at the file's colour resolution: one step up does not.
        JpegEncoder encoder(photo);
        // The fit may have changed colour resolution, so it is read from the file and both
        // comparison encodes use the same one. Sizes at different resolutions would not show
        // whether q is the highest that fits.
        const bool full = full_chroma(fitted->file);
        EXPECT_GT(encoder.encode(q + 1, full)->size(), c.max_bytes) << q;
        EXPECT_EQ(fitted->file.size(), encoder.encode(q, full)->size());
        EXPECT_LE(fitted->fit.encodes, 10);
        break;
      }
      case Want::Lossless:
        // PNG colour type 6 is RGBA and 3 is indexed.
        EXPECT_EQ(png_kind(fitted->file).first, 6);
        EXPECT_FALSE(fitted->fit.palette);
        EXPECT_EQ(psnr(back, photo), 99);
        break;
      case Want::Palette: {
        const auto [type, entries] = png_kind(fitted->file);
        EXPECT_EQ(type, 3);
        EXPECT_GE(entries, 2u);
        EXPECT_LE(entries, 256u);
        EXPECT_TRUE(fitted->fit.palette);
        // 28 dB allows a root mean square error of about 10 levels per colour sample.
        EXPECT_GT(psnr(back, photo), 28);
        break;
      }
      case Want::Fails:
        break;
    }
  }
}

TEST(QualitySearch, FindsTheHighestFittingQualityAcrossCeilings) {
  // Each ceiling sits exactly at one quality's size, so that quality or one
  // above it (should sizes tie) is the answer.
  const Picture photo = photo_like(200, 160, 3);
  // At one colour resolution, as the still search runs.
  JpegEncoder encoder(photo);
  const EncodeAt encode = [&](int q) { return encoder.encode(q, true); };
  std::map<int, std::uint64_t> sizes;
  for (int q = 40; q <= 95; ++q) sizes[q] = encode(q)->size();
  int total_encodes = 0, searches = 0;
  // Targets run from 41 to 92, which leaves a measured size above the answer. If the search
  // returned 95, sizes[96] would be created as 0 and the check on q + 1 would fail.
  for (int target = 41; target < 95; target += 3) {
    auto found = search_quality(95, sizes[target], encode);
    ASSERT_TRUE(found && found->file) << target;
    const int q = found->quality;
    EXPECT_GE(q, target);
    EXPECT_LE(sizes[q], sizes[target]);
    // Together with the check above, this pins the result as the last quality that fits before
    // sizes pass the ceiling.
    EXPECT_GT(sizes[q + 1], sizes[target]) << "target " << target << " found " << q;
    total_encodes += found->encodes;
    ++searches;
    // Started from a guess instead of the top, the answer is the same.
    auto guessed = search_quality(95, sizes[target], encode, target - 10, found->slope);
    ASSERT_TRUE(guessed && guessed->file) << target;
    EXPECT_EQ(guessed->quality, q) << target;
  }
  // Far fewer than trying every quality; the bench measures it on photos.
  EXPECT_LT(total_encodes, searches * 6);
}

TEST(QualitySearch, StopsWhereTheCallerSaysNoLowerQualityCanServeIt) {
  const Picture photo = photo_like(200, 160, 4);
  JpegEncoder encoder(photo);
  std::vector<int> tried;
  // Records each quality as it is encoded, so the callback below can tell which one produced the
  // file it is shown.
  const EncodeAt encode = [&](int q) {
    tried.push_back(q);
    return encoder.encode(q, false);
  };
  const std::uint64_t ceiling = encoder.encode(60, false)->size();
  auto plain = search_quality(95, ceiling, encode);
  ASSERT_TRUE(plain && plain->file);
  ASSERT_FALSE(plain->hopeless);
  struct Case {
    const char* what;
    int hopeless_from;  // qualities at or below this are hopeless once over
  };
  // 100 stops at the first file over the ceiling and 0 never stops. The middle case relies on the
  // search trying some oversized quality within three steps above its answer.
  for (const Case& c :
       {Case{"at once", 100}, Case{"on the way down", plain->quality + 3}, Case{"never", 0}}) {
    SCOPED_TRACE(c.what);
    // Earlier searches wrote to the same list, so it is emptied before each case.
    tried.clear();
    std::vector<int> asked;
    auto found = search_quality(95, ceiling, encode, std::nullopt, 0, [&](const Bytes& over) {
      EXPECT_GT(over.size(), ceiling);
      asked.push_back(tried.back());
      return tried.back() <= c.hopeless_from;
    });
    ASSERT_TRUE(found);
    // Each file shown is over the ceiling and lower than the last one shown.
    EXPECT_TRUE(std::is_sorted(asked.rbegin(), asked.rend()));
    EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end());
    if (c.hopeless_from == 0) {
      EXPECT_FALSE(found->hopeless);
      EXPECT_EQ(found->quality, plain->quality);
      // A callback that always declines must leave the search as it was, down to the number of
      // encodes.
      EXPECT_EQ(found->encodes, plain->encodes);
      continue;
    }
    EXPECT_TRUE(found->hopeless);
    EXPECT_FALSE(found->file) << "a stopped search has no answer to give";
    ASSERT_FALSE(asked.empty());
    EXPECT_LE(asked.back(), c.hopeless_from);
    EXPECT_EQ(tried.back(), asked.back()) << "nothing is encoded after the stop";
    EXPECT_LE(found->encodes, plain->encodes);
  }
}

TEST(FitStill, KeepsTheColourResolutionThatComesCloserToThePicture) {
  // Against every quality of both resolutions: the file kept is as close to
  // the picture as the best that fits at either.
  const Picture photo = photo_like(192, 160, 5);
  JpegEncoder encoder(photo);
  for (const int channel_quality : {95, 80}) {
    // Budgets the channel's own file is over, from a little to far.
    for (const double share : {0.85, 0.6, 0.35}) {
      SCOPED_TRACE(std::to_string(channel_quality) + " " + std::to_string(share));
      const auto max_bytes = static_cast<std::uint64_t>(
          share * static_cast<double>(encoder.encode(channel_quality)->size()));
      // Zero doubles as the sign that neither resolution had a quality that fits.
      double best = 0;
      for (const bool full : {false, true}) {
        // Walks down from the channel's quality and stops at the first file that fits, taking the
        // highest fitting quality as the closest to the picture for that resolution.
        for (int q = channel_quality; q >= kQualityFloor; --q) {
          const auto file = encoder.encode(q, full);
          if (file->size() > max_bytes) continue;
          best = std::max(best, encoder.psnr(*file));
          break;
        }
      }
      auto fitted = fit_still(photo, "jpg", static_cast<std::uint8_t>(channel_quality), max_bytes);
      if (best == 0) {
        EXPECT_FALSE(fitted) << "nothing fits from the floor up";
        continue;
      }
      ASSERT_TRUE(fitted) << fitted.error();
      EXPECT_LE(fitted->file.size(), max_bytes);
      EXPECT_TRUE(fitted->fit.lowered);
      // A hair below the best is allowed only where full colour held at a
      // high quality without a look at halved colour.
      EXPECT_GE(encoder.psnr(fitted->file), best - (fitted->fit.quality >= 65 ? 0.5 : 0.0));
    }
  }
}

TEST(FitStill, TranslucentPngIsNeverMadeAPalettePicture) {
  // A palette without alpha would drop the transparency; over the ceiling
  // such a file fails instead.
  Picture photo = photo_like(128, 128);
  for (std::size_t i = 3; i < photo.data.size(); i += 4) photo.data[i] = 128;
  // One byte below the lossless size is the same ceiling that turns the opaque photo into a
  // palette picture above. The size is measured after alpha has been changed, so that it belongs
  // to this picture.
  auto fitted = fit_still(photo, "png", 100, encode_png(photo)->size() - 1);
  ASSERT_FALSE(fitted);
  EXPECT_NE(fitted.error().find("이하로 줄일 수 없습니다"), std::string::npos);
}

TEST(SaveStillWithin, WritesWhatFitsAndNothingWhenNothingFits) {
  testing::TempDir dir;
  const Picture photo = photo_like(128, 128);
  // Nothing here creates the folder "sub", so success also shows that saving makes missing parent
  // folders.
  const fs::path fits = dir.path() / "sub" / "a.jpg";
  auto saved = save_still_within(photo, fits, "jpg", 90, jpeg_size(photo, 60));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->lowered);
  EXPECT_LE(fs::file_size(fits), jpeg_size(photo, 60));

  const fs::path none = dir.path() / "b.jpg";
  EXPECT_FALSE(save_still_within(photo, none, "jpg", 90, 100));
  EXPECT_FALSE(fs::exists(none));
  const fs::path none_png = dir.path() / "b.png";
  EXPECT_FALSE(save_still_within(photo, none_png, "png", 90, 100));
  EXPECT_FALSE(fs::exists(none_png));

  // Without a ceiling it is save_still, byte for byte.
  const fs::path plain = dir.path() / "plain.jpg";
  const fs::path within = dir.path() / "within.jpg";
  ASSERT_TRUE(save_still(photo, plain, "jpg", 77));
  // A max_bytes of 0 stands for no ceiling, not for a ceiling that nothing can meet.
  auto unlimited = save_still_within(photo, within, "jpg", 77, 0);
  ASSERT_TRUE(unlimited);
  EXPECT_FALSE(unlimited->lowered);
  EXPECT_EQ(fs::file_size(plain), fs::file_size(within));
}

TEST(CeilingSizeText, RoundNumbersStayRoundOthersRoundUp) {
  // Units step by 1000, not 1024, and sizes keep at most one decimal, dropped when it is zero. So
  // 2097152 bytes, or 2.097 MB, reads as 2.1MB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {100, "100B"}, {150000, "150KB"}, {150001, "150.1KB"}, {2000000, "2MB"},   {1500000, "1.5MB"},
      {1000, "1KB"}, {999, "999B"},     {5000000, "5MB"},    {2097152, "2.1MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ceiling_size_text(bytes), text) << bytes;
  // 212345 bytes become 212.4KB where rounding to nearest would give 212.3KB, so the text never
  // names a size smaller than the file.
  EXPECT_EQ(ceiling_failure(150000, 212345),
            "파일 용량을 150KB 이하로 줄일 수 없습니다: 가장 작게 만든 파일이 212.4KB입니다.");
}

}  // namespace
}  // namespace quillo::imaging
