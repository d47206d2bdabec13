// Product framing against a known truth: synthetic product photos (JPEG q75, 3000-6000
// px) whose product boxes are known, our product box finder timed on each, and libvips'
// attention crop at the same ratios for comparison. Writes <dir>/results.json, which
// bench/framing_score.ts turns into crops with the page's own arithmetic and scores.
// Our time is split into the reduced decode and the search on it, each the best of 5.
// Run through bench/framing.sh.
//   framing_bench <dir> [count] [--no-vips]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/framing/product_photo.h"
#include "framing/find_product_boxes.h"
#include "framing/product_box.h"
#include "imaging/codecs/still_writer.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"

namespace fs = std::filesystem;
using nlohmann::json;
using quillo::imaging::Picture;

namespace {

struct Random {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
  double between(double lo, double hi) { return lo + (hi - lo) * next(); }
  int pick(int n) { return static_cast<int>(next() * n) % n; }
};

// One photo's description: backdrop, one or two shapes, maybe a shadow and specks.
json describe(Random& r, int index) {
  static const int kSides[][2] = {{6000, 4000}, {4000, 3000}, {3000, 3000}, {3000, 4000},
                                  {4000, 6000}, {5000, 5000}, {4500, 3000}, {3600, 4800}};
  const auto& side = kSides[index % 8];
  const double W = side[0], H = side[1];
  json photo;
  photo["size"] = {side[0], side[1]};
  const int kind = index % 4;
  json backdrop;
  if (kind == 0)
    backdrop = {255, 255, 255};
  else if (kind == 1) {
    const int g = static_cast<int>(r.between(232, 246));
    backdrop = {g, g, g};
  } else if (kind == 2)
    backdrop = {{"top", {252, 252, 252}}, {"bottom", {226, 228, 232}}};
  else
    backdrop = {238, 238, 238};  // white products on near-white
  photo["backdrop"] = backdrop;

  static const int kColours[][3] = {{200, 40, 40},  {30, 60, 170},  {20, 120, 60},   {60, 60, 60},
                                    {230, 140, 20}, {120, 30, 140}, {205, 205, 205}, {150, 90, 40}};
  const double shorter = std::min(W, H);
  const double w = r.between(0.25, 0.6) * shorter, h = r.between(0.25, 0.7) * shorter;
  double x = r.between(0.05 * W, W - w - 0.05 * W), y = r.between(0.05 * H, H - h - 0.05 * H);
  if (index % 9 == 4) x = 0;       // touching the left edge
  if (index % 11 == 6) y = H - h;  // standing on the bottom edge
  json colour = kind == 3 ? json{255, 255, 255} : json(kColours[r.pick(8)]);
  json shapes = json::array();
  shapes.push_back({{"kind", r.next() < 0.5 ? "rect" : "ellipse"},
                    {"box", {x, y, w, h}},
                    {"colour", colour},
                    {"shade", kind == 3 ? 0.0 : 0.08}});
  if (r.next() < 0.35) {
    // A lid or handle on top, of another colour.
    const double cw = w * r.between(0.3, 0.6), ch = h * 0.25;
    shapes.push_back({{"kind", "ellipse"},
                      {"box", {x + (w - cw) / 2, std::max(0.0, y - ch * 0.6), cw, ch}},
                      {"colour", kind == 3 ? json{250, 250, 250} : json(kColours[r.pick(8)])}});
  }
  photo["shapes"] = shapes;
  if (index % 2 == 0) {
    photo["shadow"] = {{"box", {x - 0.1 * w, y + h * 0.8, w * 1.2, h * 0.35}},
                       {"depth", r.between(0.15, 0.3)},
                       {"softness", 0.5}};
  }
  if (index % 3 == 1) {
    json specks = json::array();
    for (int i = 0; i < 4; ++i) {
      specks.push_back({r.between(0, W), r.between(0, H), r.between(3, 12), {90, 90, 90}});
    }
    photo["specks"] = specks;
  }
  return photo;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Grey level of one pixel of an RGBA picture.
int grey(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* q = &p.data[(static_cast<std::size_t>(y) * p.width + x) * 4];
  return (q[0] + q[1] + q[2]) / 3;
}

// Where libvips took its crop from: the offset along the one free axis that matches best.
std::pair<int, int> crop_offset(const Picture& photo, const Picture& crop) {
  const bool free_x = crop.width < photo.width;
  const int range = free_x ? photo.width - crop.width : photo.height - crop.height;
  int best = 0;
  double best_cost = 1e300;
  for (int o = 0; o <= range; ++o) {
    double cost = 0;
    for (std::uint32_t i = 0; i < 64; ++i) {
      const std::uint32_t cx = (crop.width - 1) * i / 63,
                          cy = (crop.height - 1) * ((i * 37) % 64) / 63;
      cost +=
          std::abs(grey(crop, cx, cy) - grey(photo, cx + (free_x ? o : 0), cy + (free_x ? 0 : o)));
    }
    if (cost < best_cost) best_cost = cost, best = o;
  }
  return free_x ? std::pair{best, 0} : std::pair{0, best};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: framing_bench <dir> [count] [--no-vips]\n";
    return 2;
  }
  const fs::path dir = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 48;
  const bool with_vips = !(argc > 3 && std::string(argv[3]) == "--no-vips");
  fs::create_directories(dir);
  Random random{20261216u};
  json results = json::array();
  for (int i = 0; i < count; ++i) {
    const json photo = describe(random, i);
    const fs::path file = dir / ("product_" + std::to_string(i) + ".jpg");
    if (!fs::exists(file)) {
      const auto saved =
          quillo::imaging::save_still(quillo::testing::draw_product_photo(photo), file, "jpeg", 75);
      if (!saved) {
        std::cerr << saved.error() << "\n";
        return 1;
      }
    }
    const auto truth = quillo::testing::product_box(photo);
    const double W = photo["size"][0], H = photo["size"][1];
    json record{{"file", file.string()},
                {"width", W},
                {"height", H},
                {"truth",
                 {std::max(0.0, truth.x), std::max(0.0, truth.y),
                  std::min(W, truth.x + truth.w) - std::max(0.0, truth.x),
                  std::min(H, truth.y + truth.h) - std::max(0.0, truth.y)}}};

    // Ours: the whole command's work for one photo (read, reduced decode, search), best of
    // 5; then the reduced decode alone and the search alone, each its best of 5.
    double best = 1e9, best_decode = 1e9, best_search = 1e9;
    std::optional<quillo::framing::ProductFraming> found;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto framing = quillo::framing::frame_photo(file.string());
      best = std::min(best, seconds_since(start));
      if (framing) found = *framing;
    }
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const auto still = quillo::framing::decode_for_framing(file.string());
      best_decode = std::min(best_decode, seconds_since(start));
      if (!still) break;
      const auto searching = std::chrono::steady_clock::now();
      quillo::framing::find_product_box(still->picture, static_cast<double>(still->reduction));
      best_search = std::min(best_search, seconds_since(searching));
    }
    record["ms"] = best * 1000;
    record["decodeMs"] = best_decode * 1000;
    record["searchMs"] = best_search * 1000;
    record["box"] = found && found->box
                        ? json{found->box->x, found->box->y, found->box->w, found->box->h}
                        : json(nullptr);

    if (!with_vips) {
      results.push_back(record);
      std::cerr << "photo " << i + 1 << "/" << count << "\r";
      continue;
    }
    // libvips' attention crop of the largest crop of each ratio, timed as a command.
    const auto whole = quillo::imaging::decode_still(file);
    const Picture rgba = quillo::imaging::to_rgba8(*whole);
    json vips = json::object();
    for (const auto& [key, r] : {std::pair{"1:1", 1.0}, std::pair{"4:5", 0.8}}) {
      const int w = static_cast<int>(std::min(W, H * r)), h = static_cast<int>(w / r);
      const fs::path out =
          dir / ("vips_" + std::to_string(i) + "_" + (r == 1.0 ? "1" : "45") + ".png");
      const std::string command = "vips smartcrop '" + file.string() + "' '" + out.string() + "' " +
                                  std::to_string(w) + " " + std::to_string(h) +
                                  " --interesting attention";
      const auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) {
        std::cerr << "vips failed: " << command << "\n";
        return 1;
      }
      const double took = seconds_since(start);
      const auto cropped = quillo::imaging::decode_still(out);
      const auto [ox, oy] = crop_offset(rgba, quillo::imaging::to_rgba8(*cropped));
      vips[key] = {{"crop", {ox, oy, w, h}}, {"ms", took * 1000}};
      fs::remove(out);
    }
    record["vips"] = vips;
    results.push_back(record);
    std::cerr << "photo " << i + 1 << "/" << count << "\r";
  }
  std::ofstream(dir / "results.json") << results.dump(1);
  std::cerr << "\n";
  return 0;
}
