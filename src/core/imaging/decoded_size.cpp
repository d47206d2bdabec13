#include "imaging/decoded_size.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "imaging/codecs.h"
#include "imaging/gif_reader.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

// Enough for the headers of every format, past the metadata a JPEG may
// carry before its frame header.
constexpr std::size_t kHeadBytes = 262'144;
// The smallest record a GIF frame can be: descriptor, code size, one data
// block and its end.
constexpr std::uint64_t kSmallestGifFrame = 14;

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::uint64_t pixels_bound(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bytes) {
  if (!fits_memory(width, height, pixel_bytes)) return kMemoryLimit;
  return width * height * pixel_bytes;
}

std::uint64_t bmp_bound(const std::vector<std::uint8_t>& head) {
  if (le32(head, 14) == 12) return pixels_bound(le16(head, 18), le16(head, 20), 4);
  const auto side = [&head](std::size_t at) {
    const auto v = static_cast<std::int32_t>(le32(head, at));
    return v < 0 ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  };
  return pixels_bound(static_cast<std::uint64_t>(side(18)), static_cast<std::uint64_t>(side(22)),
                      4);
}

std::uint64_t jpeg_bound(const std::vector<std::uint8_t>& head) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (!tj || tjDecompressHeader3(tj.get(), head.data(), static_cast<unsigned long>(head.size()),
                                 &width, &height, &subsamp, &colorspace) != 0) {
    return kMemoryLimit;
  }
  // CMYK is decoded as four samples before it becomes RGB.
  return pixels_bound(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4);
}

std::uint64_t gif_bound(const std::vector<std::uint8_t>& head, std::uint64_t file_size) {
  const std::uint64_t width = le16(head, 6), height = le16(head, 8);
  const std::uint64_t canvas = pixels_bound(width, height, 4);
  // The canvas, the part saved for restoring, and every frame the file
  // can hold, up to the frame budget.
  const std::uint64_t frames = std::max<std::uint64_t>(file_size / kSmallestGifFrame, 1);
  const std::uint64_t kept = canvas == 0 ? 0 : std::min(frames, gif::kFrameBudgetBytes / canvas + 1);
  return std::min(canvas * 2, kMemoryLimit) + std::min(kept * canvas, gif::kFrameBudgetBytes);
}

std::uint64_t bound_of(const std::vector<std::uint8_t>& head, std::uint64_t file_size) {
  switch (codec::detect_format(head)) {
    case codec::Format::Jpeg:
      return jpeg_bound(head);
    case codec::Format::Png:
      // Up to 16-bit samples with alpha.
      if (head.size() < 24) break;
      return pixels_bound(be32(head, 16), be32(head, 20), 8);
    case codec::Format::Gif:
      if (head.size() < 10) break;
      return gif_bound(head, file_size);
    case codec::Format::Webp: {
      int width = 0, height = 0;
      if (WebPGetInfo(head.data(), head.size(), &width, &height) == 0) break;
      return pixels_bound(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4);
    }
    case codec::Format::Bmp:
      if (head.size() < 26) break;
      return bmp_bound(head);
    case codec::Format::Unknown:
      break;
  }
  return kMemoryLimit;
}

}  // namespace

std::uint64_t decoded_bytes_bound(const fs::path& path) {
  auto opened = platform::open_regular_file(path);
  if (!opened) return 0;  // fails before it decodes anything
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(*opened, std::fclose);
  std::vector<std::uint8_t> head(kHeadBytes);
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  return bound_of(head, ec ? head.size() : size);
}

}  // namespace quillo::imaging
