#include <algorithm>
#include <string>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/gif_reader.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

bool is_gif(std::span<const std::uint8_t> bytes) {
  return starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6);
}

Decoded decode_gif_first_frame(std::span<const std::uint8_t> bytes) {
  gif::MemoryInput input(bytes);
  // As a still, a GIF is bound only by the per-picture memory limit.
  auto frames = gif::read(input, gif::Options{.max_side = UINT32_MAX, .first_frame_only = true});
  if (!frames) {
    if (frames.error().kind == gif::Failure::TooManyFrames)
      return std::unexpected(std::string(kMemoryLimitText));
    return std::unexpected(frames.error().detail);
  }
  if (frames->gif.frames.empty()) return std::unexpected(std::string(kNoImageText));
  return std::move(frames->gif.frames.front().picture);
}

// The canvas, the part saved for restoring, and every frame the file can
// hold (the smallest a frame's record can be is 14 bytes: descriptor, code
// size, one data block and its end), up to the frame budget.
std::uint64_t gif_decoded_bound(const FileHead& head) {
  constexpr std::uint64_t kSmallestFrame = 14;
  if (head.bytes.size() < 10) return kMemoryLimit;
  const std::uint64_t canvas = pixels_bound(le16(head.bytes, 6), le16(head.bytes, 8), 4);
  const std::uint64_t frames = std::max<std::uint64_t>(head.file_size / kSmallestFrame, 1);
  const std::uint64_t kept = canvas == 0 ? 0 : std::min(frames, gif::kFrameBudgetBytes / canvas + 1);
  return std::min(canvas * 2, kMemoryLimit) + std::min(kept * canvas, gif::kFrameBudgetBytes);
}

}  // namespace quillo::imaging::codec
