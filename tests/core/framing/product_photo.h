#pragma once
// Synthetic product photos drawn from a JSON description, with the product's
// true box known: the case table of the product box finder and bench/ both
// draw their photos here.
//
// {"size": [w, h],
//  "backdrop": [r, g, b] or {"top": [r, g, b], "bottom": [r, g, b]},
//  "shapes": [{"kind": "rect" | "ellipse", "box": [x, y, w, h], "colour": [r, g, b],
//              "shade": 0.1}],          darker by this share at the bottom, as lit

//  "shadow": {"box": [x, y, w, h], "depth": 0.25, "softness": 0.4},
//  "specks": [[x, y, radius, [r, g, b]]],
//  "scene": seed}            a busy scene instead of a backdrop

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "imaging/picture.h"

namespace quillo::testing {

using Colour = std::array<double, 3>;

inline Colour colour_of(const nlohmann::json& j) {
  return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>()};
}

struct Rect {
  double x, y, w, h;
};

inline Rect rect_of(const nlohmann::json& j) {
  return {j.at(0).get<double>(), j.at(1).get<double>(), j.at(2).get<double>(),
          j.at(3).get<double>()};
}

// The union of the shapes' boxes: where the product truly is.
inline Rect product_box(const nlohmann::json& photo) {
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const auto& shape : photo.value("shapes", nlohmann::json::array())) {
    const Rect r = rect_of(shape.at("box"));
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w);
    y1 = std::max(y1, r.y + r.h);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace product_photo_detail {

struct Shape {
  bool ellipse;
  Rect box;
  Colour colour;
  double shade;
  bool inside(double x, double y) const {
    if (ellipse) {
      const double u = (x - box.x - box.w / 2) / (box.w / 2);
      const double v = (y - box.y - box.h / 2) / (box.h / 2);
      return u * u + v * v <= 1.0;
    }
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
  }
};

struct Speck {
  double x, y, r;
  Colour colour;
};

// A smooth pseudo-random field for busy scenes: a few waves per channel.
inline double wave(std::uint32_t seed, int c, double x, double y) {
  double sum = 0;
  std::uint32_t s = seed * 2654435761u + static_cast<std::uint32_t>(c) * 97u + 1u;
  for (int i = 0; i < 6; ++i) {
    s = s * 1664525u + 1013904223u;
    const double fx = ((s >> 8) % 1000) / 1000.0 * 0.05;
    s = s * 1664525u + 1013904223u;
    const double fy = ((s >> 8) % 1000) / 1000.0 * 0.05;
    sum += std::sin(x * fx + y * fy + i);
  }
  return 128 + 20 * sum;
}

}  // namespace product_photo_detail

inline imaging::Picture draw_product_photo(const nlohmann::json& photo) {
  using namespace product_photo_detail;
  const auto width = photo.at("size").at(0).get<std::uint32_t>();
  const auto height = photo.at("size").at(1).get<std::uint32_t>();
  imaging::Picture picture = imaging::make_rgba(width, height);
  const nlohmann::json& backdrop = photo.value("backdrop", nlohmann::json::array({255, 255, 255}));
  const Colour top = colour_of(backdrop.is_object() ? backdrop.at("top") : backdrop);
  const Colour bottom = colour_of(backdrop.is_object() ? backdrop.at("bottom") : backdrop);
  std::vector<Shape> shapes;
  for (const auto& s : photo.value("shapes", nlohmann::json::array())) {
    shapes.push_back({s.at("kind") == "ellipse", rect_of(s.at("box")), colour_of(s.at("colour")),
                      s.value("shade", 0.0)});
  }
  std::vector<Speck> specks;
  for (const auto& s : photo.value("specks", nlohmann::json::array())) {
    specks.push_back(
        {s.at(0).get<double>(), s.at(1).get<double>(), s.at(2).get<double>(), colour_of(s.at(3))});
  }
  const bool scene = photo.contains("scene");
  const auto seed = photo.value("scene", 0u);
  const bool shadowed = photo.contains("shadow");
  const Rect shadow = shadowed ? rect_of(photo.at("shadow").at("box")) : Rect{};
  const double depth = shadowed ? photo.at("shadow").value("depth", 0.25) : 0.0;
  const double softness = shadowed ? photo.at("shadow").value("softness", 0.4) : 1.0;

  for (std::uint32_t y = 0; y < height; ++y) {
    const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Colour c;
      for (int k = 0; k < 3; ++k) c[k] = top[k] + (bottom[k] - top[k]) * t;
      if (scene) {
        // Blocks of colour over waves: no backdrop anywhere.
        const std::uint32_t block = ((x / 97) * 31 + (y / 83) * 17 + seed) * 2654435761u;
        for (int k = 0; k < 3; ++k) {
          c[k] = wave(seed, k, px, py) + static_cast<double>((block >> (8 * k)) & 0x3f) - 32;
        }
      }
      if (shadowed) {
        const double u = (px - shadow.x - shadow.w / 2) / (shadow.w / 2);
        const double v = (py - shadow.y - shadow.h / 2) / (shadow.h / 2);
        const double r = std::sqrt(u * u + v * v);
        const double s = std::clamp((1.0 + softness - r) / (2 * softness), 0.0, 1.0);
        const double dark = 1.0 - depth * s * s * (3 - 2 * s);
        for (int k = 0; k < 3; ++k) c[k] *= dark;
      }
      for (const Shape& shape : shapes) {
        if (!shape.inside(px, py)) continue;
        const double shade = 1.0 - shape.shade * (py - shape.box.y) / shape.box.h;
        for (int k = 0; k < 3; ++k) c[k] = shape.colour[k] * shade;
      }
      for (const Speck& speck : specks) {
        const double dx = px - speck.x, dy = py - speck.y;
        if (dx * dx + dy * dy <= speck.r * speck.r) c = speck.colour;
      }
      std::uint8_t* p = &picture.data[(static_cast<std::size_t>(y) * width + x) * 4];
      for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<std::uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
      }
      p[3] = 255;
    }
  }
  return picture;
}

}  // namespace quillo::testing
