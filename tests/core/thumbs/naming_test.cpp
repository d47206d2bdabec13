/*
 * Pins the pure rules behind crops and output names: reducing a channel size to a ratio key,
 * centring a crop of those proportions, cleaning a channel name, building the file name, taking
 * the stem of a path and reading the animation mode. Each test runs a small table of inputs and
 * exact results through one function. They need no files and share no state, so the order of the
 * tests does not matter.
 */
#include <gtest/gtest.h>

#include "thumbs/naming.h"

namespace quillo::thumbs {
namespace {

TEST(RatioKey, ReducesByGreatestCommonDivisor) {
  struct Case {
    std::uint32_t w, h;
    const char* key;
  };
  // 1200x628 has the common divisor 4 and gives 300:157. With one side zero the divisor is the
  // other side, so 0x7 gives 0:1; with both zero the divisor is zero too, and the key must come
  // out as 0:0 without a division. The largest 32-bit width must be printed unsigned.
  for (const Case& c : {Case{1000, 1000, "1:1"}, Case{800, 1000, "4:5"}, Case{1200, 800, "3:2"},
                        Case{860, 860, "1:1"}, Case{500, 500, "1:1"}, Case{1200, 628, "300:157"},
                        Case{0, 0, "0:0"}, Case{0, 7, "0:1"}, Case{4294967295u, 1, "4294967295:1"}}) {
    EXPECT_EQ(ratio_key(c.w, c.h), c.key) << c.w << "x" << c.h;
  }
}

TEST(FitCrop, CentresTheLargestCropOfTheChannelProportions) {
  struct Case {
    std::uint32_t cw, ch, pw, ph;
    double x, y, w, h;
  };
  // For 800x1000 on 4000x3000 the full height is kept, the width is 3000 * 0.8 = 2400, and x is
  // (4000 - 2400) / 2 = 800. The 301-wide photo leaves one spare pixel, so x stays at 0.5 and is
  // not rounded.
  for (const Case& c : {
           Case{1000, 1000, 4000, 3000, 500, 0, 3000, 3000},     // wide photo, square channel
           Case{800, 1000, 4000, 3000, 800, 0, 2400, 3000},     // wide photo, tall channel
           Case{1000, 1000, 3000, 4000, 0, 500, 3000, 3000},     // tall photo
           Case{1200, 800, 300, 300, 0, 50, 300, 200},           // square photo, wide channel
           Case{1000, 1000, 301, 300, 0.5, 0, 300, 300},         // no rounding
           Case{100, 100, 50, 50, 0, 0, 50, 50},                 // same proportions
       }) {
    const imaging::CropRect crop = fit_crop(c.cw, c.ch, c.pw, c.ph);
    EXPECT_DOUBLE_EQ(crop.x, c.x) << c.cw << "x" << c.ch << " on " << c.pw << "x" << c.ph;
    EXPECT_DOUBLE_EQ(crop.y, c.y);
    EXPECT_DOUBLE_EQ(crop.w, c.w);
    EXPECT_DOUBLE_EQ(crop.h, c.h);
  }
}

TEST(SanitizeName, ReplacesReservedTrimsAndNeverEmpty) {
  struct Case {
    std::string in, out;
  };
  // The order is visible in " . ": trimming white space leaves a dot, removing dots leaves
  // nothing, and the fallback name takes over. The NUL case gives its length explicitly because a
  // plain literal would end at the NUL. In the last case the characters share leading UTF-8 bytes
  // with white space, so trimming must compare whole characters.
  for (const Case& c : {
           Case{"쿠팡+스마트스토어", "쿠팡+스마트스토어"},
           Case{"A/B: 1", "A_B_ 1"},
           Case{"\"*/:<>?\\|", "_________"},
           Case{" . ", "채널"},
           Case{"", "채널"},
           Case{"...", "채널"},
           Case{"name...", "name"},
           Case{"a. ", "a"},
           Case{"a . ", "a "},  // dots go only after the white space is trimmed
           Case{"\t\u3000 shop\u00a0\u2003", "shop"},
           Case{"\x01tab\x7f", "\x01tab\x7f"},  // control characters stay
           Case{std::string("a\0b", 3), "a_b"},  // a NUL would cut the name short
           Case{"\u00e9\u3001", "\u00e9\u3001"},  // non-space non-ASCII ends stay whole
       }) {
    EXPECT_EQ(sanitize_name(c.in), c.out) << c.in;
  }
}

TEST(OutputName, FollowsTheNamingScheme) {
  const ChannelSpec coupang{"쿠팡+스마트스토어", 1000, 1000, "png", 100};
  const ChannelSpec slash{"a/b", 800, 1000, "jpg", 90};
  struct Case {
    const ChannelSpec& channel;
    const char* stem;
    const char* naming;
    const char* ext;
    const char* name;
  };
  // Scheme names match exactly, and an unknown one such as "Folder" falls back to the prefix form.
  // The extension comes from the argument: the png channel still yields a .gif name when told to.
  for (const Case& c : {
           Case{coupang, "shoe", "prefix", "png", "쿠팡+스마트스토어_1000x1000_shoe.png"},
           Case{coupang, "shoe", "folder", "png", "쿠팡+스마트스토어/shoe_1000x1000.png"},
           Case{coupang, "shoe", "suffix", "png", "shoe_쿠팡+스마트스토어.png"},
           Case{coupang, "shoe", "Folder", "gif", "쿠팡+스마트스토어_1000x1000_shoe.gif"},
           Case{coupang, "shoe", "", "webp", "쿠팡+스마트스토어_1000x1000_shoe.webp"},
           Case{slash, "a:b", "folder", "jpg", "a_b/a:b_800x1000.jpg"},  // file part as it is
           Case{slash, "x", "suffix", "jpg", "x_a_b.jpg"},
           Case{slash, "x", "prefix", "jpg", "a_b_800x1000_x.jpg"},
       }) {
    EXPECT_EQ(output_name(c.channel, c.stem, c.naming, c.ext), c.name) << c.naming;
  }
}

TEST(StemOf, DropsOnlyTheLastExtension) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // A leading dot does not start an extension, so .hidden stays whole, while a path that ends in a
  // slash or in .. has no usable file name and gets "image".
  for (const Case& c : {Case{"/img/IMG_01.final.jpg", "IMG_01.final"}, Case{"shoe.png", "shoe"},
                        Case{"/img/noext", "noext"}, Case{"/img/", "image"}, Case{"", "image"},
                        Case{"/img/..", "image"}, Case{"/img/.hidden", ".hidden"},
                        Case{"/사진/신발.JPG", "신발"}}) {
    EXPECT_EQ(stem_of(c.path), c.stem) << c.path;
  }
}

TEST(AnimMode, ExactLowerCaseNamesElseGif) {
  EXPECT_EQ(anim_mode(std::string("webp")), AnimMode::WebP);
  EXPECT_EQ(anim_mode(std::string("still")), AnimMode::Still);
  // A missing value and a name in the wrong case are not errors; both mean Gif.
  for (const auto& other : {std::optional<std::string>{}, std::optional<std::string>{"gif"},
                            std::optional<std::string>{"WEBP"}, std::optional<std::string>{"Still"},
                            std::optional<std::string>{""}}) {
    EXPECT_EQ(anim_mode(other), AnimMode::Gif);
  }
}

}  // namespace
}  // namespace quillo::thumbs
