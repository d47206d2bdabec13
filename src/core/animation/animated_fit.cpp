/*
 * Re-encodes a whole animation until the file fits a byte limit. Each attempt opens a new encoder
 * on the same scratch path, replays all frames through the feed callback and reads the result back
 * into memory. WebP attempts are steered by the shared quality search, GIF attempts step down
 * through palette sizes. Cancellation leaves either loop as an exception caught in fit_animation.
 */
#include "animation/animated_fit.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "animation/webp_writer.h"
#include "platform/error_text.h"

namespace quillo::animation {

namespace {

// Thrown through the search to end it at once when the seller cancels.
struct Cancelled {};

std::expected<imaging::Bytes, std::string> read_back(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string("파일 저장 실패: ") + platform::errno_text(errno));
  return imaging::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes one complete attempt. The feed must be repeatable, because it is called anew with a fresh
// encoder every time.
std::expected<imaging::Bytes, std::string> encode_once(AnimationFormat format,
                                                       const std::filesystem::path& scratch,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::uint8_t quality, std::uint32_t colors,
                                                       const FeedFrames& feed) {
  {
    // The inner scope destroys the encoder before the file is read, so nothing still holds the
    // output by then.
    auto encoder = AnimationEncoder::open(format, scratch, width, height, quality, colors);
    if (!encoder) return std::unexpected(encoder.error());
    auto fed = feed(*encoder);
    if (!fed) return std::unexpected(fed.error());
    // The search callback can only return bytes or an error text, so cancellation is thrown past
    // it rather than reported as a failure.
    if (!*fed) throw Cancelled{};
    auto finished = encoder->finish();
    if (!finished) return std::unexpected(finished.error());
  }
  return read_back(scratch);
}

}  // namespace

std::expected<std::optional<AnimatedFit>, std::string> fit_animation(
    AnimationFormat format, const std::filesystem::path& scratch, std::uint32_t width,
    std::uint32_t height, std::uint8_t quality, std::uint64_t max_bytes, const FeedFrames& feed) {
  try {
    if (format == AnimationFormat::WebP) {
      // The search starts from the quality the WebP writer would really use, so lowered compares
      // like with like. The 256 passed below has no effect on WebP.
      const int top = static_cast<int>(webp_quality(quality));
      auto found = imaging::search_quality(top, max_bytes, [&](int q) {
        return encode_once(format, scratch, width, height, static_cast<std::uint8_t>(q), 256, feed);
      });
      if (!found) return std::unexpected(found.error());
      if (!found->file) return std::unexpected(imaging::ceiling_failure(max_bytes, found->smallest));
      return AnimatedFit{std::move(*found->file), found->quality, 0, found->quality < top,
                         found->encodes};
    }
    // GIF: every halving of the palette takes a bit off every pixel's code.
    std::uint64_t smallest = 0;
    int encodes = 0;
    // Tries 256, 128, 64 and 32 colours, at most four encodes, and takes the first that fits,
    // which keeps the largest palette possible.
    for (std::uint32_t colors = 256; colors >= kFewestGifColors; colors /= 2) {
      auto file = encode_once(format, scratch, width, height, quality, colors, feed);
      if (!file) return std::unexpected(file.error());
      ++encodes;
      if (file->size() <= max_bytes) {
        return AnimatedFit{std::move(*file), 0, colors, colors < 256, encodes};
      }
      // Zero means no attempt yet. The minimum is tracked because fewer colours need not give a
      // smaller file; it only serves the error text.
      if (smallest == 0 || file->size() < smallest) smallest = file->size();
    }
    return std::unexpected(imaging::ceiling_failure(max_bytes, smallest));
  } catch (const Cancelled&) {
    // An empty optional inside a successful result marks cancellation, which callers must tell
    // apart from an error.
    return std::optional<AnimatedFit>{};
  }
}

}  // namespace quillo::animation
