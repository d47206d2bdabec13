/*
 * Decodes a GIF, makes sure every frame has a PNG in the source's cache folder, and returns a
 * description that points at those files. The GIF is decoded on each call; the cache saves only
 * the PNG writing. The command wrapper adds argument reading and turns the result into JSON.
 */
#include "animation/gif_load.h"

#include <filesystem>

#include "animation/cache_write.h"
#include "animation/frame_delay.h"
#include "imaging/cache_folder.h"
#include "imaging/codecs/decode_steps.h"
#include "platform/paths.h"

namespace quillo::animation {

namespace {

constexpr const char* kNoFrames = "프레임이 없는 GIF 입니다.";
constexpr const char* kCacheFolderFailed = "캐시 폴더 생성 실패: ";
constexpr const char* kFrameSaveFailed = "프레임 미리보기 저장 실패: ";

// Each frame becomes a file; a GIF of a few bytes per frame must not fill
// the disk with them.
constexpr std::uint64_t kMaxFrameFiles = 20000;

namespace fs = std::filesystem;

}  // namespace

std::expected<AnimationSource, std::string> gif_load(const std::string& path_text) {
  auto composed = imaging::decode_gif_with(platform::path_from_utf8(path_text),
                                           imaging::gif::Options{.max_frames = kMaxFrameFiles});
  if (!composed) return std::unexpected(composed.error());
  // Points into `composed`, which must stay alive until the loop below is done.
  const imaging::GifFrames* decoded = &composed->gif;
  if (decoded->frames.empty()) return std::unexpected(std::string(kNoFrames));

  const fs::path folder = imaging::source_cache_folder(path_text);
  if (auto ready = imaging::prepare_cache_folder(folder); !ready) {
    return std::unexpected(kCacheFolderFailed + ready.error());
  }

  AnimationSource source;
  source.path = path_text;
  source.width = decoded->width;
  source.height = decoded->height;
  source.frames.reserve(decoded->frames.size());
  for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
    const imaging::DecodedFrame& frame = decoded->frames[i];
    const fs::path file = folder / imaging::frame_file_name(static_cast<std::uint32_t>(i));
    // The name depends only on the folder and the frame index, so a repeated load finds the
    // earlier files here. If a save fails midway, the frames already placed stay and the next load
    // can pick them up.
    if (!cache_file_exists(file)) {
      auto saved = write_cache_file(frame.picture, file, "png", 0);
      if (!saved) return std::unexpected(kFrameSaveFailed + saved.error());
    }
    const std::string file_text = platform::path_to_utf8(file);
    const std::uint32_t delay = loaded_scene_delay_ms(frame.delay_num, frame.delay_den);
    source.total_ms = add_ms(source.total_ms, delay);
    // Both path fields get the same cached PNG, and each frame reports the size of the whole GIF.
    source.frames.push_back(
        SourceFrame{i, delay, file_text, file_text, decoded->width, decoded->height});
  }
  // Trimming waits until every frame has its file; an earlier error return skips it.
  imaging::trim_cache(folder, imaging::kCacheLimit);
  return source;
}

bridge::Reply run_gif_load(const bridge::Args& args, bridge::EventSink&) {
  auto path = args.get<std::string>("path");
  if (!path) return std::unexpected(path.error());
  auto source = gif_load(*path);
  if (!source) return std::unexpected(source.error());
  return to_json(*source);
}

}  // namespace quillo::animation
