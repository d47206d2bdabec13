/*
 * Turns photo paths into an animation source whose scenes each point at a preview JPEG in that
 * photo's cache folder. images_load takes the paths in order and calls load_photo, which decodes,
 * writes a missing preview and raises the source's largest sides; the loop then adds the scene and
 * its time, or records the failure. run_images_load wraps this for the bridge and adds the skipped
 * photos to the JSON reply.
 */
#include "animation/images_load.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "animation/cache_write.h"
#include "imaging/cache_folder.h"
#include "imaging/geometry/resample.h"
#include "imaging/source.h"
#include "platform/paths.h"

namespace quillo::animation {

namespace {

constexpr const char* kNoPhotos = "사진을 한 장 이상 골라 주세요.";
constexpr const char* kCacheFolderFailed = "캐시 폴더 생성 실패: ";

constexpr std::uint32_t kPreviewMaxSide = 1280;
constexpr std::uint8_t kPreviewQuality = 92;
constexpr const char* kPreviewName = "preview.jpg";

namespace fs = std::filesystem;

std::uint32_t scaled_side(std::uint32_t side, double factor) {
  const double v = std::round(static_cast<double>(side) * factor);
  if (v < 1) return 1;
  if (v > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// size: the preview of the whole photo, which the picture may show reduced.
std::expected<void, std::string> write_preview(const imaging::Picture& picture, Size size,
                                               const fs::path& file) {
  if (size.width == picture.width && size.height == picture.height) {
    return write_cache_file(picture, file, "jpg", kPreviewQuality);
  }
  const imaging::Picture small = imaging::resample(picture, size.width, size.height);
  return write_cache_file(small, file, "jpg", kPreviewQuality);
}

}  // namespace

Size preview_size(std::uint32_t width, std::uint32_t height) {
  if (std::max(width, height) <= kPreviewMaxSide) return {width, height};
  // The smaller ratio makes both sides fit: 4000 x 3000 gives min(0.32, 0.427), so 1280 x 960.
  const double factor = std::min(static_cast<double>(kPreviewMaxSide) / width,
                                 static_cast<double>(kPreviewMaxSide) / height);
  return {scaled_side(width, factor), scaled_side(height, factor)};
}

namespace {

// The scene of one photo; raises the source's largest sides.
std::expected<SourceFrame, std::string> load_photo(const std::string& photo_path,
                                                   std::size_t index, AnimationSource& source) {
  const fs::path folder = imaging::source_cache_folder(photo_path);
  const fs::path preview = folder / kPreviewName;
  // Checked once, because the answer sets both how small the photo is decoded and whether a
  // preview is written; a later, different answer could build the preview from a minimal decode.
  const bool has_preview = cache_file_exists(preview);
  // A JPEG is decoded only as large as its preview needs, and when the
  // preview is already there, as small as it goes: only its size is
  // wanted then. Only one picture is held at a time: it goes out of scope
  // before the next photo is decoded.
  auto still = imaging::decode_still_reduced(
      platform::path_from_utf8(photo_path), [has_preview](std::uint32_t w, std::uint32_t h) {
        if (has_preview) return 0.0;
        const Size size = preview_size(w, h);
        // Rounding can make the two ratios differ, and the larger covers both sides: 20000 x 3
        // previews as 1280 x 1, so 0.333 is asked for, not 0.064.
        return std::max(static_cast<double>(size.width) / w,
                        static_cast<double>(size.height) / h);
      });
  if (!still) return std::unexpected(still.error());
  // Undoes the reduction: 2000 x 1500 decoded at reduction 2 counts as 4000 x 3000.
  const std::uint32_t width = still->picture.width * still->reduction;
  const std::uint32_t height = still->picture.height * still->reduction;

  if (auto ready = imaging::prepare_cache_folder(folder); !ready) {
    return std::unexpected(kCacheFolderFailed + ready.error());
  }
  if (!has_preview) {
    auto written = write_preview(still->picture, preview_size(width, height), preview);
    if (!written) return std::unexpected(written.error());
  }
  imaging::trim_cache(folder, imaging::kCacheLimit);
  // Reached only after every step that can fail, so a skipped photo never enlarges the source.
  source.width = std::max(source.width, width);
  source.height = std::max(source.height, height);
  return SourceFrame{index, kPhotoSceneMs, platform::path_to_utf8(preview), photo_path, width,
                     height};
}

}  // namespace

std::expected<LoadedPhotos, std::string> images_load(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::unexpected(std::string(kNoPhotos));

  LoadedPhotos loaded;
  AnimationSource& source = loaded.source;
  source.path = paths.front();
  source.width = 1;
  source.height = 1;
  source.frames.reserve(paths.size());
  for (const std::string& photo_path : paths) {
    // The index counts scenes kept, not paths: if the second of three photos fails, the third gets
    // index 1.
    auto frame = load_photo(photo_path, source.frames.size(), source);
    if (!frame) {
      loaded.skipped.push_back({photo_path, std::move(frame.error())});
      continue;
    }
    source.total_ms = add_ms(source.total_ms, kPhotoSceneMs);
    source.frames.push_back(std::move(*frame));
  }
  return loaded;
}

bridge::Reply run_images_load(const bridge::Args& args, bridge::EventSink&) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  // If every photo is skipped this still succeeds, with no frames and the reasons listed.
  auto loaded = images_load(*paths);
  if (!loaded) return std::unexpected(loaded.error());
  bridge::Json reply = to_json(loaded->source);
  bridge::Json skipped = bridge::Json::array();
  for (const SkippedPhoto& photo : loaded->skipped) {
    skipped.push_back({{"path", photo.path}, {"error", photo.error}});
  }
  reply["skipped"] = std::move(skipped);
  return reply;
}

}  // namespace quillo::animation
