#include "imaging/decoded_size.h"

#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdio>
#include <limits>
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
std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>((b[at] << 8) | b[at + 1]);
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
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

// The coded planes beside the converted picture, at most four 16-bit
// samples each.
constexpr std::uint64_t kHeifPixelBytes = 16;

// The largest spatial extent ('ispe') among the items the file describes:
// the primary picture, or the grid its tiles make. Unknown when the
// description runs past what was read.
std::uint64_t heif_bound(const std::vector<std::uint8_t>& head) {
  std::size_t at = 0;
  while (at + 8 <= head.size()) {
    const std::uint64_t size = be32(head, at);
    if (size < 8 || size > head.size() - at) break;  // also the 64-bit and to-the-end sizes
    if (std::equal(head.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   head.begin() + static_cast<std::ptrdiff_t>(at + 8), "meta")) {
      std::uint64_t largest = 0;
      for (std::size_t box = at + 8; box + 20 <= at + size; ++box) {
        if (be32(head, box) == 20 && head[box + 4] == 'i' && head[box + 5] == 's' &&
            head[box + 6] == 'p' && head[box + 7] == 'e') {
          largest = std::max(largest,
                             pixels_bound(be32(head, box + 12), be32(head, box + 16), kHeifPixelBytes));
        }
      }
      return largest == 0 ? kMemoryLimit : largest;
    }
    at += static_cast<std::size_t>(size);
  }
  return kMemoryLimit;
}

// Up to four 16-bit samples a pixel, as stored or as the library's RGBA.
constexpr std::uint64_t kTiffPixelBytes = 8;

std::vector<std::uint8_t> read_at(std::FILE* file, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    return {};
  }
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes;
}

// The first directory's picture, the one that is decoded. Writers often put
// the directory after the picture's data, so it is read where it lies.
std::uint64_t tiff_bound(const std::vector<std::uint8_t>& head, std::FILE* file) {
  if (head.size() < 8) return kMemoryLimit;
  const bool little = head[0] == 'I';
  const auto u16 = [little](const std::vector<std::uint8_t>& b, std::size_t at) {
    return little ? le16(b, at) : be16(b, at);
  };
  const auto u32 = [little](const std::vector<std::uint8_t>& b, std::size_t at) {
    return little ? le32(b, at) : be32(b, at);
  };
  if (u16(head, 2) != 42) return kMemoryLimit;  // BigTIFF, or damaged
  const std::uint64_t directory = u32(head, 4);
  const std::vector<std::uint8_t> count = read_at(file, directory, 2);
  if (count.size() < 2) return kMemoryLimit;
  const std::size_t entries = u16(count, 0);
  const std::vector<std::uint8_t> table = read_at(file, directory + 2, entries * 12);
  if (table.size() < entries * 12) return kMemoryLimit;
  std::uint32_t width = 0, length = 0;
  for (std::size_t entry = 0; entry < table.size(); entry += 12) {
    constexpr std::uint32_t kShort = 3, kLong = 4;
    const std::uint32_t type = u16(table, entry + 2);
    const std::uint32_t value =
        type == kShort ? u16(table, entry + 8) : type == kLong ? u32(table, entry + 8) : 0;
    if (u16(table, entry) == 256) width = value;
    if (u16(table, entry) == 257) length = value;
  }
  if (width == 0 || length == 0) return kMemoryLimit;
  return pixels_bound(width, length, kTiffPixelBytes);
}

std::uint64_t bound_of(const std::vector<std::uint8_t>& head, std::uint64_t file_size,
                       std::FILE* file) {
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
    case codec::Format::Heif:
      return heif_bound(head);
    case codec::Format::Tiff:
      return tiff_bound(head, file);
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
  return bound_of(head, ec ? head.size() : size, file.get());
}

}  // namespace quillo::imaging
