/*
 * Makes small JPEG previews of photos and keeps them in each photo's cache folder, so a later
 * request for the same side is answered from disk. A request runs through its paths one by one: it
 * looks for the cached file, else decodes the photo at a reduced scale, shrinks it and writes it.
 * A photo that fails gives null in its place and does not stop the others.
 */
#include "thumbs/list_pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "animation/cache_write.h"
#include "imaging/cache_folder.h"
#include "imaging/geometry/resample.h"
#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::thumbs {

namespace {

namespace fs = std::filesystem;

// Not part of the cached file's name, so a changed value affects only pictures not yet cached.
constexpr std::uint8_t kQuality = 85;

// A very long photo could round to 0 on its short side: 5000x5 at side 320 gives 5 * 0.064 = 0.32,
// which is raised to 1.
std::uint32_t fitted(std::uint32_t v, double factor) {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * factor)));
}

}  // namespace

std::optional<std::string> list_picture(const std::string& path_text, std::uint32_t side) {
  // Clamped before the name is built, so sides 5 and 16 share list_16.jpg.
  side = std::clamp(side, kListPictureMin, kListPictureMax);
  const fs::path folder = imaging::source_cache_folder(path_text);
  const fs::path file = folder / ("list_" + std::to_string(side) + ".jpg");
  if (animation::cache_file_exists(file)) return platform::path_to_utf8(file);

  // A JPEG is decoded at 1/8 of its size when that still covers the picture,
  // so a 24-megapixel photo costs a fraction of a full decode.
  const auto need = [side](std::uint32_t w, std::uint32_t h) {
    return std::min(1.0, static_cast<double>(side) / std::max({w, h, 1u}));
  };
  auto still = imaging::decode_still_reduced(platform::path_from_utf8(path_text), need);
  if (!still) return std::nullopt;
  const imaging::Picture& picture = still->picture;
  // Computed again from the decoded size, which may already be reduced: 750x500 at side 320 gives
  // 320x213. The cap of 1.0 keeps small photos from being enlarged.
  const double factor =
      std::min(1.0, static_cast<double>(side) / std::max({picture.width, picture.height, 1u}));
  const std::uint32_t w = fitted(picture.width, factor);
  const std::uint32_t h = fitted(picture.height, factor);

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::nullopt;
  const auto written =
      w == picture.width && h == picture.height
          ? animation::write_cache_file(picture, file, "jpg", kQuality)
          : animation::write_cache_file(imaging::resample(picture, w, h), file, "jpg", kQuality);
  if (!written) return std::nullopt;
  return platform::path_to_utf8(file);
}

bridge::Reply run_list_pictures(const bridge::Args& args, bridge::EventSink&) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  auto side = args.get<std::uint32_t>("side");
  if (!side) return std::unexpected(side.error());
  bridge::Json reply = bridge::Json::array();
  for (const std::string& path : *paths) {
    const auto picture = list_picture(path, *side);
    reply.push_back(picture ? bridge::Json(*picture) : bridge::Json(nullptr));
  }
  return reply;
}

}  // namespace quillo::thumbs
