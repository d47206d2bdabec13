#include "imaging/geometry/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "imaging/color/pixel_convert.h"
#include "imaging/geometry/resample.h"

namespace quillo::imaging {

namespace {

constexpr double kMaxCount = 4294967295.0;
// Canvas positions far beyond any canvas side; keeps int64 arithmetic safe.
constexpr double kFarAway = 9007199254740992.0;  // 2^53

// Nearest integer, halves away from zero.
double near(double v) { return std::round(v); }

// A rounded source position or pixel count: 0 ... 4,294,967,295, NaN as 0.
std::uint32_t to_count(double rounded) {
  if (!(rounded > 0.0)) return 0;
  if (rounded >= kMaxCount) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// A rounded canvas position; may be negative. Anything not finite lands far
// outside the canvas, so it draws nothing.
std::int64_t to_position(double rounded) {
  if (std::isnan(rounded)) return static_cast<std::int64_t>(-kFarAway);
  return static_cast<std::int64_t>(std::clamp(rounded, -kFarAway, kFarAway));
}

// Limits a rounded rectangle to the picture: the left edge at most the
// picture side, the width at most what remains after it.
void limit_span(std::uint32_t side, std::uint32_t& left, std::uint32_t& width) {
  left = std::min(left, side);
  width = std::min(width, side - left);
}

bool valid_source(const Picture& p) {
  return !p.empty() && p.channels >= 1 && p.channels <= 4 &&
         p.data.size() >= p.row_bytes() * p.height;
}

Picture filled_canvas(std::uint32_t width, std::uint32_t height, Rgba pad) {
  Picture canvas = make_rgba(width, height);
  const std::array<std::uint8_t, 4> px{pad.r, pad.g, pad.b, 255};
  for (std::size_t i = 0; i < canvas.data.size(); i += 4)
    std::copy(px.begin(), px.end(), canvas.data.begin() + static_cast<std::ptrdiff_t>(i));
  return canvas;
}

void apply_curve(std::uint8_t* rgba, std::size_t pixels, std::span<const std::uint8_t> curve) {
  if (curve.size() != 256) return;
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    rgba[i] = curve[rgba[i]];
    rgba[i + 1] = curve[rgba[i + 1]];
    rgba[i + 2] = curve[rgba[i + 2]];
  }
}

// Source-over of one row onto the opaque canvas. colour x a + canvas x (1 - a)
// is evaluated exactly in integers and truncated, which is what the floating
// point formula means without its rounding noise (a float sum of 100 x a and
// 100 x (1 - a) may come out as 99.99999 and truncate to 99).
void composite_row(const std::uint8_t* s, std::size_t pixels, std::uint8_t* d) {
  for (std::size_t x = 0; x < pixels; ++x, s += 4, d += 4) {
    const unsigned a = s[3];
    if (a == 0) continue;
    if (a == 255) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      continue;
    }
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
  }
}

// Scales `cut` of the source to tw x th, and draws the part of it that lands
// on the canvas with its top-left at (left, top). Only that part is
// resampled, so an inset stretched far past the canvas costs no more than
// the canvas.
void draw(Picture& canvas, const Picture& source, PixelRect cut, std::uint32_t tw, std::uint32_t th,
          std::int64_t left, std::int64_t top, std::span<const std::uint8_t> curve) {
  if (cut.w == 0 || cut.h == 0 || tw == 0 || th == 0) return;
  const std::int64_t x0 = std::max<std::int64_t>(0, -left);
  const std::int64_t y0 = std::max<std::int64_t>(0, -top);
  const std::int64_t x1 = std::min<std::int64_t>(tw, std::int64_t{canvas.width} - left);
  const std::int64_t y1 = std::min<std::int64_t>(th, std::int64_t{canvas.height} - top);
  if (x0 >= x1 || y0 >= y1) return;
  const PixelRect window{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                         static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
  // Row by row: converted, toned and composited while still in cache, with
  // no picture-sized buffer besides the canvas.
  const Picture layout{0, 0, source.channels, source.sample, {}};
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(window.w) * 4);
  const auto canvas_x = static_cast<std::size_t>(left + x0);
  const auto canvas_y = static_cast<std::size_t>(top + y0);
  resample_rows(source, cut, tw, th, window, [&](std::uint32_t y, const std::uint8_t* row) {
    row_to_rgba8(layout, row, window.w, rgba.data());
    apply_curve(rgba.data(), window.w, curve);
    composite_row(rgba.data(), window.w,
                  canvas.data.data() + (canvas_y + y) * canvas.row_bytes() + canvas_x * 4);
  });
}

// Source rectangle of an inset: the corner held inside the picture, the size
// at most what remains and at least one pixel.
PixelRect inset_source(const CropRect& src, const Picture& picture) {
  auto axis = [](double pos, double size, std::uint32_t side, std::uint32_t& left,
                 std::uint32_t& width) {
    const double last = static_cast<double>(side) - 1.0;
    const double start = std::isnan(pos) ? 0.0 : std::clamp(pos, 0.0, last);
    double extent = std::min(size, static_cast<double>(side) - start);
    if (!(extent >= 1.0)) extent = 1.0;  // NaN too
    left = to_count(near(start));
    width = to_count(near(extent));
    limit_span(side, left, width);
  };
  PixelRect r;
  axis(src.x, src.w, picture.width, r.x, r.w);
  axis(src.y, src.h, picture.height, r.y, r.h);
  return r;
}

bool finite(const CropRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// White space as Unicode counts it, in UTF-8: ASCII blanks plus NEL, NBSP,
// the Ogham mark, the typographic spaces, the line and paragraph separators,
// narrow NBSP, the medium mathematical space and the ideographic space that
// Korean input methods type.
constexpr std::array<char32_t, 19> kWideSpaces{
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Decodes the UTF-8 sequence starting at i; 0 length when malformed.
char32_t decode_at(const std::string& s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  len = 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  len = n;
  return cp;
}

bool is_space_cp(char32_t cp) {
  return (cp < 0x80 && ascii_space(static_cast<unsigned char>(cp))) ||
         std::find(kWideSpaces.begin(), kWideSpaces.end(), cp) != kWideSpaces.end();
}

bool is_space_at(const std::string& s, std::size_t i, std::size_t& len) {
  const char32_t cp = decode_at(s, i, len);
  return len > 0 && is_space_cp(cp);
}

// The code point ending just before `end`.
bool is_space_before(const std::string& s, std::size_t end, std::size_t& len) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
    --start;
  std::size_t n = 0;
  const char32_t cp = decode_at(s, start, n);
  len = end - start;
  return n == len && is_space_cp(cp);
}

}  // namespace

Picture render_thumbnail(const Picture& source, const CropRect& crop, std::uint32_t width,
                         std::uint32_t height, Rgba pad, std::span<const std::uint8_t> curve,
                         std::span<const ZoomPatch> zooms) {
  Picture canvas = filled_canvas(width, height, pad);
  // A crop without a positive finite width gives no scale; the page never
  // sends one, and the pad colour alone is the honest picture of it.
  if (canvas.empty() || !valid_source(source) || !finite(crop) || !(crop.w > 0.0)) return canvas;
  const double s = static_cast<double>(width) / crop.w;
  if (!std::isfinite(s)) return canvas;

  const double pw = source.width;
  const double ph = source.height;
  const double x0 = std::max(crop.x, 0.0);
  const double y0 = std::max(crop.y, 0.0);
  const double x1 = std::min(crop.x + crop.w, pw);
  const double y1 = std::min(crop.y + crop.h, ph);
  if (x0 < x1 && y0 < y1) {
    PixelRect cut{to_count(near(x0)), to_count(near(y0)), to_count(near(x1 - x0)),
                  to_count(near(y1 - y0))};
    limit_span(source.width, cut.x, cut.w);
    limit_span(source.height, cut.y, cut.h);
    const std::uint32_t tw = std::min(width, to_count(near(s * (x1 - x0))));
    const std::uint32_t th = std::min(height, to_count(near(s * (y1 - y0))));
    draw(canvas, source, cut, tw, th, to_position(near(s * (x0 - crop.x))),
         to_position(near(s * (y0 - crop.y))), curve);
  }

  for (const ZoomPatch& zoom : zooms) {
    const InsetPlacement at = inset_placement(crop, width, zoom.dest);
    draw(canvas, source, inset_source(zoom.src, source), at.width, at.height, at.left, at.top,
         curve);
  }
  return canvas;
}

InsetPlacement inset_placement(const CropRect& crop, std::uint32_t width, const CropRect& dest) {
  const double s = static_cast<double>(width) / crop.w;
  return {to_position(near((dest.x - crop.x) * s)), to_position(near((dest.y - crop.y) * s)),
          std::max<std::uint32_t>(1, to_count(near(dest.w * s))),
          std::max<std::uint32_t>(1, to_count(near(dest.h * s)))};
}

Rgba parse_pad_color(const std::optional<std::string>& text) {
  const Rgba white{};
  if (!text) return white;
  const std::string& t = *text;
  std::size_t begin = 0, end = t.size(), len = 0;
  while (begin < end && is_space_at(t, begin, len)) begin += len;
  while (end > begin && is_space_before(t, end, len)) end -= len;
  while (begin < end && t[begin] == '#') ++begin;
  if (end - begin != 6) return white;
  std::array<int, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(t[begin + 2 * i]);
    const int lo = hex_digit(t[begin + 2 * i + 1]);
    if (hi < 0 || lo < 0) return white;
    rgb[i] = hi * 16 + lo;
  }
  return Rgba{static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
              static_cast<std::uint8_t>(rgb[2]), 255};
}

}  // namespace quillo::imaging
