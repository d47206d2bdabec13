#include "imaging/image_info.h"

#include <system_error>

#include "imaging/cache_folder.h"
#include "imaging/codecs/decode_steps.h"
#include "imaging/codecs/png_writer.h"
#include "imaging/temp_output.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

std::uint32_t frame_count_of(std::uint64_t count) {
  return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

void fail(ImageInfo& info, std::string text) {
  info.width = info.height = 0;
  info.frame_count = 0;
  info.animated = false;
  info.still_path.reset();
  info.error = std::move(text);
}

}  // namespace

bridge::Json to_json(const ImageInfo& info) {
  bridge::Json j = bridge::Json::object();
  j["path"] = info.path;
  j["name"] = info.name;
  j["width"] = info.width;
  j["height"] = info.height;
  j["fileSize"] = info.file_size;
  j["animated"] = info.animated;
  j["frameCount"] = info.frame_count;
  j["stillPath"] = info.still_path ? bridge::Json(*info.still_path) : bridge::Json(nullptr);
  j["error"] = info.error ? bridge::Json(*info.error) : bridge::Json(nullptr);
  return j;
}

std::optional<std::string> write_first_frame(const std::string& path_text,
                                             std::span<const DecodedFrame> frames) {
  if (frames.empty()) return std::nullopt;
  const fs::path folder = source_cache_folder(path_text);
  if (!prepare_cache_folder(folder)) return std::nullopt;
  const fs::path file = folder / frame_file_name(0);
  std::error_code ec;
  if (fs::exists(file, ec)) return platform::path_to_utf8(file);
  // Written aside and moved into place, so a run cut short never leaves a
  // half-written frame that every later probe would trust.
  auto partial = TempOutput::create(file);
  if (!partial || !write_png_file(frames.front().picture, partial->path()) ||
      !partial->place_if_absent()) {
    return std::nullopt;
  }
  return platform::path_to_utf8(file);
}

ImageInfo probe_image(const std::string& path_text) {
  ImageInfo info;
  info.path = path_text;
  const fs::path path = platform::path_from_utf8(path_text);
  const fs::path last = path.filename();
  info.name = last.empty() ? platform::sanitize_utf8(path_text) : platform::path_to_utf8(last);
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec) info.file_size = size;
  }

  if (named_as_gif(path_text)) {
    // Same outcome as load_source, but frames after the first are counted
    // and dropped instead of held.
    auto gif = decode_gif_with(path, gif::Options{.keep_first_only = true});
    if (!gif) {
      fail(info, gif.error());
      return info;
    }
    if (gif->frame_count >= 1) {
      info.width = gif->gif.width;
      info.height = gif->gif.height;
      info.frame_count = frame_count_of(gif->frame_count);
      info.animated = gif->frame_count >= 2;
      if (info.animated) info.still_path = write_first_frame(path_text, gif->gif.frames);
      return info;
    }
  }
  // Only the size is kept, so a JPEG is decoded at its smallest scale: the codec still
  // reads and checks every byte of it, but skips most of the work and memory of the
  // pixels. A 12-megapixel photo is then listed in a fraction of its full decode.
  auto still = decode_still_unturned(path, [](std::uint32_t, std::uint32_t) { return 0.0; });
  if (!still) {
    fail(info, still.error());
    return info;
  }
  // A reduced picture is the stored one divided exactly (the codec only reduces by a
  // factor that divides both sides), and only the upright size is reported, so the
  // pixels need not be turned.
  const std::uint32_t stored_width = still->picture.width * still->reduction;
  const std::uint32_t stored_height = still->picture.height * still->reduction;
  const bool swapped = still->orientation >= 5 && still->orientation <= 8;
  info.width = swapped ? stored_height : stored_width;
  info.height = swapped ? stored_width : stored_height;
  info.frame_count = 1;
  return info;
}

// One after another: probing side by side on oneTBB measured slower on a
// busy machine (bench/probe.sh), multiplies peak memory by the number of
// workers, and the first-frame cache rule is simplest with one writer.
std::vector<ImageInfo> probe_images(const std::vector<std::string>& paths) {
  std::vector<ImageInfo> records;
  records.reserve(paths.size());
  for (const std::string& path : paths) records.push_back(probe_image(path));
  return records;
}

bridge::Reply run_image_info(const bridge::Args& args, bridge::EventSink&) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) return std::unexpected(paths.error());
  bridge::Json out = bridge::Json::array();
  for (const ImageInfo& info : probe_images(*paths)) out.push_back(to_json(info));
  return out;
}

}  // namespace quillo::imaging
