/*
 * Checks how a crop of a photo is drawn onto a fixed-size canvas, with pad colour, tone curve and
 * magnified insets, and how the pad colour is read from text. Most tests build small pictures with
 * a few flat colours, so the expected value of a pixel can be worked out by hand and compared
 * exactly. Where scaling blends colours, a plain rendering of the same crop serves as the
 * reference instead. The helpers at the top build the sources and compare whole canvases, so a
 * stray pixel outside the expected area fails as well.
 */
#include "imaging/geometry/render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quillo::imaging {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Builds a picture by asking f for the colour at each (x, y), row by row.
Picture rgba(std::uint32_t w, std::uint32_t h,
             const std::function<Px(std::uint32_t, std::uint32_t)>& f) {
  Picture p = make_rgba(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Px v = f(x, y);
      // The index is widened before multiplying, so it is not worked out in 32 bits.
      std::memcpy(&p.data[(static_cast<std::size_t>(y) * w + x) * 4], v.data(), 4);
    }
  return p;
}

Picture flat(std::uint32_t w, std::uint32_t h, Px v) {
  return rgba(w, h, [&](auto, auto) { return v; });
}

// Reads four bytes per pixel, so it is only for 8-bit RGBA pictures, and it does not check the
// coordinates.
Px at(const Picture& p, std::uint32_t x, std::uint32_t y) {
  Px v;
  std::memcpy(v.data(), &p.data[(static_cast<std::size_t>(y) * p.width + x) * 4], 4);
  return v;
}

// The colour as it must appear on the canvas, where alpha is 255 whatever the input held.
Px opaque(Rgba c) { return {c.r, c.g, c.b, 255}; }

// A half-open box in canvas pixels: x0 and y0 belong to it, x1 and y1 do not. {0, 0, 0, 0}
// therefore holds no pixel and stands for "pad only" in the tables. The sides are 64-bit signed,
// so comparing them with unsigned coordinates cannot wrap.
struct Box {
  std::int64_t x0, y0, x1, y1;
  bool has(std::uint32_t x, std::uint32_t y) const {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  }
};

// Every pixel is `inside` within the box and `outside` elsewhere.
void expect_box(const Picture& out, Box box, Px inside, Px outside, const std::string& what) {
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x)
      ASSERT_EQ(at(out, x, y), box.has(x, y) ? inside : outside) << what << " at " << x << "," << y;
}

// Pad and photo differ strongly in every colour channel, so a pixel that mixes the two matches
// neither.
const Rgba kPad{250, 0, 250, 255};
const Px kPhoto{0, 200, 0, 255};

TEST(RenderThumbnail, CropPlacementAndPadColour) {
  // A 400 x 300 photo into a 100 x 100 channel: the ten-times smaller form
  // of a 4000 x 3000 photo in a 1000 x 1000 one.
  const Picture photo = flat(400, 300, kPhoto);
  struct Case {
    // x, y, width and height in photo pixels, while the box beside it gives canvas pixels as left,
    // top, right and bottom. The crop may reach beyond the photo.
    CropRect crop;
    Box photo_box;
    const char* what;
  };
  // For {-50, 0, 500, 500} the scale is 100 / 500 = 0.2, so the 400 x 300 photo becomes 80 x 60
  // and starts at 50 * 0.2 = 10. For {350, 250, 100, 100} the scale is 1 and only 50 x 50 photo
  // pixels remain inside the crop. A crop that gives no usable scale must yield a canvas of plain
  // pad, not a failure.
  const std::vector<Case> cases{
      {{50, 0, 300, 300}, {0, 0, 100, 100}, "crop inside fills the canvas"},
      {{-50, 0, 500, 500}, {10, 0, 90, 60}, "photo drawn 80 x 60 at (10, 0)"},
      {{-100, -100, 200, 200}, {50, 50, 100, 100}, "overhang left and top"},
      {{350, 250, 100, 100}, {0, 0, 50, 50}, "overhang right and bottom"},
      {{400, 0, 300, 300}, {0, 0, 0, 0}, "wholly to the right: pad only"},
      {{0, -500, 300, 300}, {0, 0, 0, 0}, "wholly above: pad only"},
      {{0, 0, 100, 300}, {0, 0, 100, 100}, "taller crop is squeezed, not cut"},
      {{0, 0, 0, 300}, {0, 0, 0, 0}, "zero width gives no scale"},
      {{0, 0, -10, 300}, {0, 0, 0, 0}, "negative width"},
      {{std::nan(""), 0, 100, 100}, {0, 0, 0, 0}, "not a number"},
  };
  for (const Case& k : cases) {
    const Picture out = render_thumbnail(photo, k.crop, 100, 100, kPad, {}, {});
    ASSERT_EQ(out.width, 100u);
    ASSERT_EQ(out.height, 100u);
    ASSERT_EQ(out.channels, 4);
    ASSERT_EQ(out.sample, SampleType::U8);
    expect_box(out, k.photo_box, kPhoto, opaque(kPad), k.what);
  }
}

TEST(RenderThumbnail, CanvasKeepsChannelSizeForAnyCrop) {
  const Picture photo = flat(30, 20, kPhoto);
  for (auto [w, h] : {std::pair{7u, 3u}, {1u, 1u}, {64u, 9u}}) {
    // A fractional crop that overhangs the photo: its size must not leak into the canvas size
    // through rounding.
    const Picture out = render_thumbnail(photo, {-3.3, 2.7, 17.9, 40}, w, h, kPad, {}, {});
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    EXPECT_EQ(out.data.size(), std::size_t{w} * h * 4);
  }
  // A canvas without width gives an empty picture, whereas a source without pixels, just below,
  // still gives a full canvas of pad.
  EXPECT_TRUE(render_thumbnail(photo, {0, 0, 30, 20}, 0, 5, kPad, {}, {}).empty());
  const Picture nothing;
  expect_box(render_thumbnail(nothing, {0, 0, 30, 20}, 4, 4, kPad, {}, {}), {0, 0, 0, 0}, kPhoto,
             opaque(kPad), "empty source");
}

TEST(RenderThumbnail, SourceOverWithTruncation) {
  struct Case {
    Px colour;
    Rgba pad;
    Px want;
  };
  // Each channel is (colour * alpha + pad * (255 - alpha)) / 255, cut down to a whole number. 200
  // at alpha 128 over black is 100.4, so 100. Equal colours must not drift: (100 * 77 + 100 * 178)
  // / 255 is exactly 100, and losing a fraction on the way would give 99. In the last row 10 * 254
  // / 255 = 9.96 becomes 9.
  const std::vector<Case> cases{
      {{255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}},        // transparent shows pad
      {{200, 100, 50, 255}, {0, 0, 0, 255}, {200, 100, 50, 255}},  // opaque replaces
      {{200, 100, 50, 128}, {0, 0, 0, 255}, {100, 50, 25, 255}},   // half mixed
      {{254, 100, 0, 128}, {0, 0, 2, 255}, {127, 50, 0, 255}},     // 127.5 and 0.996 truncate
      {{100, 100, 100, 77}, {100, 100, 100, 255}, {100, 100, 100, 255}},
      {{0, 0, 0, 1}, {255, 10, 255, 255}, {254, 9, 254, 255}},
  };
  for (const Case& k : cases) {
    // Scaled to its own size, so the colour reaches the canvas untouched.
    const Picture out = render_thumbnail(flat(6, 4, k.colour), {0, 0, 6, 4}, 6, 4, k.pad, {}, {});
    expect_box(out, {0, 0, 6, 4}, k.want, k.want,
               "colour " + std::to_string(k.colour[0]) + " alpha " + std::to_string(k.colour[3]));
  }
}

TEST(RenderThumbnail, TransparentBackgroundOverBlackPad) {
  // A cut-out product: opaque square in the middle of a transparent
  // background whose hidden colour is white, scaled down.
  const Picture png = rgba(60, 60, [](auto x, auto y) {
    // The object covers pixels 20 to 39 each way, which is 10 to 19 on the canvas at half size;
    // (15, 15) lies well inside it and (0, 0) well outside.
    const bool object = x >= 20 && x < 40 && y >= 20 && y < 40;
    return object ? Px{30, 60, 200, 255} : Px{255, 255, 255, 0};
  });
  const Picture out = render_thumbnail(png, {0, 0, 60, 60}, 30, 30, {0, 0, 0, 255}, {}, {});
  EXPECT_EQ(at(out, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(at(out, 15, 15), (Px{30, 60, 200, 255}));
  // Scaling has to weigh colour by alpha. Averaging an object pixel and a background pixel
  // separately would give red (30 + 255) / 2 = 142 at half alpha, about 71 over black, where the
  // right value is about 15. No correct mix of red 30 with black exceeds 30; the extra 1 allows
  // for rounding.
  for (std::size_t i = 0; i < out.data.size(); i += 4) {
    // The white under transparent pixels never shows, not even at the edge.
    EXPECT_LE(out.data[i], 30 + 1) << "pixel " << i / 4;
    EXPECT_EQ(out.data[i + 3], 255) << "pixel " << i / 4;
  }
}

TEST(RenderThumbnail, ToneCurveOnlyWithExactly256EntriesAndOnlyOnColour) {
  const Picture photo = flat(20, 20, {200, 100, 50, 128});
  // First the area cut from the photo, then where it goes, both in photo pixels.
  const ZoomPatch inset{{0, 0, 5, 5}, {10, 10, 5, 5}};
  const Rgba pad{40, 40, 40, 255};
  const CropRect crop{-20, 0, 40, 40};  // left half of the canvas is pad
  const Picture plain = render_thumbnail(photo, crop, 40, 40, pad, {}, {&inset, 1});

  // A curve of any other length must be ignored, giving the same bytes as no curve. These curves
  // are all zero, so using one would darken the photo visibly.
  for (std::size_t n : {255u, 257u, 0u}) {
    const std::vector<std::uint8_t> curve(n, 0);
    EXPECT_EQ(render_thumbnail(photo, crop, 40, 40, pad, curve, {&inset, 1}).data, plain.data)
        << n << " entries";
  }

  // All-zero curve: colour becomes 0 before mixing and alpha stays 128, so
  // the crop is pad x 127 / 255, the inset on it that once more, and the pad
  // itself is untouched.
  const std::vector<std::uint8_t> zero(256, 0);
  const Picture dark = render_thumbnail(photo, crop, 40, 40, pad, zero, {&inset, 1});
  // The scale is 1 and the crop starts at x = -20, so the photo lands at 20..40 across and 0..20
  // down, and the inset at x = 10 moves to 30. The rows below 20 are pad as well.
  const Box photo_box{20, 0, 40, 20}, inset_box{30, 10, 35, 15};
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      std::uint8_t v = 40;
      // The order of the two steps follows the drawing order: 40 * 127 / 255 gives 19 under the
      // photo, and 19 * 127 / 255 gives 9 where the inset lies on top. Both divisions cut off the
      // fraction, as the renderer does.
      if (photo_box.has(x, y)) v = v * 127 / 255;
      if (inset_box.has(x, y)) v = v * 127 / 255;
      ASSERT_EQ(at(dark, x, y), (Px{v, v, v, 255})) << "zero curve at " << x << "," << y;
    }

  std::vector<std::uint8_t> invert(256);
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<std::uint8_t>(255 - i);
  const Picture inv =
      render_thumbnail(flat(8, 8, {10, 20, 30, 255}), {0, 0, 8, 8}, 8, 8, pad, invert, {});
  EXPECT_EQ(at(inv, 3, 3), (Px{245, 235, 225, 255}));
}

TEST(RenderThumbnail, InsetsPlacedClippedAndStacked) {
  // 200 x 200 photo, green except a red block at (20..120, 20..120) and a
  // blue column at x = 150; crop the whole photo into 100 x 100, so s = 0.5.
  const Px red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  // The red block is exactly the area most insets cut out. An inset must therefore be pure red up
  // to its border; any green there would mean that scaling read pixels from outside the area.
  const Picture photo = rgba(200, 200, [&](auto x, auto y) {
    if (x == 150) return blue;
    return (x >= 20 && x < 120 && y >= 20 && y < 120) ? red : kPhoto;
  });
  const CropRect crop{0, 0, 200, 200};
  struct Case {
    // Drawn in list order, so a later inset covers an earlier one.
    std::vector<ZoomPatch> zooms;
    Box red_box;
    Box green_box;  // drawn after, so it wins where the two meet
    const char* what;
  };
  const Box none{0, 0, 0, 0};
  // The second row puts a 50 x 50 inset at (-20, -10), which leaves 30 x 40 of it visible. The
  // huge values must be clipped without overflowing. In the last row the source corner (250, 250)
  // lies outside the 200 x 200 photo and is moved back onto its edge, which is green.
  const std::vector<Case> cases{
      {{{{20, 20, 100, 100}, {40, 60, 300, 200}}},
       {20, 30, 100, 100},
       none,
       "150 x 100 at (20, 30), clipped by the canvas"},
      {{{{20, 20, 100, 100}, {-40, -20, 100, 100}}}, {0, 0, 30, 40}, none, "off the top-left"},
      {{{{20, 20, 100, 100}, {400, 0, 50, 50}}}, none, none, "wholly outside: no trace"},
      {{{{20, 20, 100, 100}, {1e12, 0, 1e12, 1e12}}}, none, none, "huge and outside"},
      {{{{20, 20, 100, 100}, {-1e6, -1e6, 3e6, 3e6}}}, {0, 0, 100, 100}, none, "huge and covering"},
      {{{{20, 20, 100, 100}, {0, 0, 40, 40}}, {{0, 0, 10, 10}, {20, 20, 40, 40}}},
       {0, 0, 20, 20},
       {10, 10, 30, 30},
       "later inset on top"},
      {{{{250, 250, 30, 30}, {20, 20, 40, 40}}},
       none,
       {10, 10, 30, 30},
       "source corner held inside the picture"},
  };
  // The crop without insets. The scaled blocks and the blue column have blended edges, so pixels
  // outside an inset are compared with this picture and not with fixed colours.
  const Picture bare = render_thumbnail(photo, crop, 100, 100, kPad, {}, {});
  for (const Case& k : cases) {
    const Picture out = render_thumbnail(photo, crop, 100, 100, kPad, {}, k.zooms);
    for (std::uint32_t y = 0; y < 100; ++y)
      for (std::uint32_t x = 0; x < 100; ++x) {
        const Px want = k.green_box.has(x, y) ? kPhoto : k.red_box.has(x, y) ? red : at(bare, x, y);
        ASSERT_EQ(at(out, x, y), want) << k.what << " at " << x << "," << y;
      }
  }

  // A zero-width source still cuts the one blue column, stretched across.
  const ZoomPatch column{{150, 0, 0, 200}, {0, 0, 40, 40}};
  // The target of 40 x 40 photo pixels is 20 x 20 on the canvas. Blue throughout means that
  // exactly column 150 was read, without its neighbours.
  const Picture out = render_thumbnail(photo, crop, 100, 100, kPad, {}, {&column, 1});
  for (std::uint32_t y = 0; y < 100; ++y)
    for (std::uint32_t x = 0; x < 100; ++x)
      ASSERT_EQ(at(out, x, y), x < 20 && y < 20 ? blue : at(bare, x, y)) << x << "," << y;
}

TEST(RenderThumbnail, EveryLayoutBecomesOpaqueRgba) {
  // Builds a 9 x 9 picture of one flat colour in the given layout. `values` holds one number per
  // channel and is repeated for all 81 pixels, so i % ch picks the channel; i counts samples,
  // which take one, two or four bytes.
  auto make = [](std::uint8_t ch, SampleType type, std::vector<double> values) {
    Picture p{9, 9, ch, type, {}};
    p.data.resize(p.row_bytes() * 9);
    for (std::size_t i = 0; i < 81u * ch; ++i) {
      const double v = values[i % ch];
      if (type == SampleType::U8) p.data[i] = static_cast<std::uint8_t>(v);
      if (type == SampleType::U16) {
        const auto s = static_cast<std::uint16_t>(v);
        std::memcpy(&p.data[i * 2], &s, 2);
      }
      if (type == SampleType::F32) {
        const auto f = static_cast<float>(v);
        std::memcpy(&p.data[i * 4], &f, 4);
      }
    }
    return p;
  };
  struct Case {
    Picture source;
    Px want;
    const char* what;
  };
  const Rgba pad{0, 0, 0, 255};
  // Conversion to 8 bits rounds: 32768 / 257 = 127.5 becomes 128, while the mixing after it cuts
  // off. Float samples run from 0 to 1, so 0.6 becomes 153, and values outside that range, alpha
  // included, are held to its ends. Grey is copied to all three colours, and alpha is mixed away
  // over the black pad: 200 at 128 gives 100.
  const std::vector<Case> cases{
      {make(1, SampleType::U8, {100}), {100, 100, 100, 255}, "grey"},
      {make(2, SampleType::U8, {100, 0}), {0, 0, 0, 255}, "grey, transparent"},
      {make(2, SampleType::U8, {200, 128}), {100, 100, 100, 255}, "grey, half"},
      {make(3, SampleType::U8, {1, 2, 3}), {1, 2, 3, 255}, "rgb"},
      {make(3, SampleType::U16, {65535, 32768, 0}), {255, 128, 0, 255}, "16-bit rgb"},
      {make(4, SampleType::U16, {65535, 0, 257 * 7, 65535}), {255, 0, 7, 255}, "16-bit rgba"},
      {make(1, SampleType::U16, {257 * 9}), {9, 9, 9, 255}, "16-bit grey"},
      {make(3, SampleType::F32, {1.0, 0.6, 0.0}), {255, 153, 0, 255}, "float rgb"},
      {make(3, SampleType::F32, {2.0, -1.0, 0.2}), {255, 0, 51, 255}, "float out of range"},
      {make(4, SampleType::F32, {1.0, 1.0, 1.0, 0.0}), {0, 0, 0, 255}, "float transparent"},
      {make(4, SampleType::F32, {0.2, 0.4, 0.6, 3.0}), {51, 102, 153, 255}, "float alpha above 1"},
      {make(2, SampleType::F32, {0.6, -2.0}), {0, 0, 0, 255}, "float alpha below 0"},
  };
  for (const Case& k : cases)
    for (std::uint32_t size : {9u, 4u, 20u}) {  // copied, shrunk, enlarged
      // Scaling a flat picture must not change its colour, so the same value is expected at all
      // three sizes.
      const Picture out = render_thumbnail(k.source, {0, 0, 9, 9}, size, size, pad, {}, {});
      expect_box(out, {0, 0, size, size}, k.want, k.want,
                 std::string(k.what) + " at size " + std::to_string(size));
    }
}

TEST(RenderThumbnail, ConcurrentCallsMatchOneByOne) {
  // The export renders from many threads at once; any state shared between
  // calls shows up as a difference here.
  const Picture photo = rgba(90, 70, [](auto x, auto y) {
    // Alpha falls from 255 to 166 across the picture, so mixing with the pad takes part in the
    // comparison.
    return Px{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 3),
              static_cast<std::uint8_t>((x * y) % 256), static_cast<std::uint8_t>(255 - x)};
  });
  const std::vector<ZoomPatch> zooms{{{10, 10, 20, 20}, {40, 30, 30, 20}}};
  const std::vector<CropRect> crops{
      {0, 0, 90, 70}, {-10, 5, 60, 60}, {20, 20, 30, 40}, {5, 0, 200, 100}};
  // The reference results, rendered one after another. The width 37 + 5 * index gives 37, 42, 47
  // and 52, so calls running together also need buffers of different sizes.
  std::vector<Picture> alone;
  for (const CropRect& c : crops)
    alone.push_back(render_thumbnail(photo, c, 37 + 5 * alone.size(), 41, kPad, {}, zooms));
  // Given its full size before any thread starts, so it never moves in memory. Each of the 16
  // threads writes only its own element, which needs no lock; t is captured by value because the
  // loop goes on changing it.
  std::vector<Picture> together(crops.size() * 4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < together.size(); ++t)
    threads.emplace_back([&, t] {
      const std::size_t i = t % crops.size();
      together[t] = render_thumbnail(photo, crops[i], 37 + 5 * i, 41, kPad, {}, zooms);
    });
  // All threads must have finished before their results are read.
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < together.size(); ++t)
    EXPECT_EQ(together[t].data, alone[t % crops.size()].data) << "call " << t;
}

TEST(ParsePadColor, ReadsHexOrFallsBackToWhite) {
  const Rgba white{255, 255, 255, 255};
  // 0x1a, 0x2b and 0x3c in decimal.
  const Rgba c{26, 43, 60, 255};
  struct Case {
    std::optional<std::string> text;
    Rgba want;
  };
  // Whitespace at both ends is dropped, Unicode spaces included, then any number of leading #
  // signs; exactly six hex digits must remain, in either case. Anything else gives white and no
  // error. The two Hangul syllables take six bytes in UTF-8 and so have the right length in bytes,
  // but they must still be refused, as must "0x1a2b", whose x is no hex digit.
  const std::vector<Case> cases{
      {std::nullopt, white},
      {"#1a2B3c", c},
      {"1a2b3c", c},
      {"  ##1A2B3C \t\n", c},
      {"\xE3\x80\x80#1a2b3c\xC2\xA0", c},  // ideographic space, no-break space
      {"#000000", {0, 0, 0, 255}},
      {"#FFFFFF", white},
      {"", white},
      {"   ", white},
      {"#", white},
      {"#fff", white},
      {"red", white},
      {"12345", white},
      {"#12345g", white},
      {"#1a2b3c4", white},
      {"#1a 2b3c", white},
      {"1a2b3c#", white},
      {"#１２３４５６", white},  // full-width digits are not hex
      {"#\xEA\xB0\x80\xEA\xB0\x80", white},
      {"0x1a2b", white},
  };
  for (const Case& k : cases) {
    const Rgba got = parse_pad_color(k.text);
    EXPECT_EQ(got, k.want) << (k.text ? "\"" + *k.text + "\"" : "null");
  }
}

}  // namespace
}  // namespace quillo::imaging
