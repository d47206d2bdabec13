#include "imaging/codecs/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "imaging/codecs/failure_text.h"
#include "imaging/color/pixel_convert.h"
#include "platform/error_text.h"
#include "platform/open_file.h"

namespace quillo::imaging {

namespace {

// The deflate coder's fastest level: thumbnails are written often and read
// once, and the row filters already do most of the work the higher levels
// would.
constexpr int kFastLevel = 1;
// A palette picture is written only to meet a size ceiling, and holds a
// quarter of the bytes: there the thorough level pays.
constexpr int kSmallLevel = 9;
// Far below the format's 2^31 - 1 so a huge picture never nears the limit.
constexpr std::size_t kMaxChunkData = std::size_t{1} << 30;

constexpr std::array<std::uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

enum Filter : std::uint8_t { None, Sub, Up, Average, Paeth };
constexpr int kFilterCount = 5;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

std::uint8_t colour_type(std::uint8_t channels) {
  switch (channels) {
    case 1:
      return 0;  // grey
    case 2:
      return 4;  // grey + alpha
    case 3:
      return 2;  // RGB
    default:
      return 6;  // RGBA
  }
}

// The usual choice heuristic: the filter whose output bytes, read as signed,
// add up to the least tends to deflate best. Every loop below reads only the
// unfiltered rows, so the compiler can run them on whole vectors.
std::uint32_t signed_sum(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::int8_t>(bytes[i]);
    sum += static_cast<std::uint32_t>(v < 0 ? -v : v);
  }
  return sum;
}

void filter_sub(const std::uint8_t* row, std::size_t n, std::size_t bpp, std::uint8_t* out) {
  for (std::size_t i = 0; i < bpp; ++i) out[i] = row[i];
  for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
}

void filter_up(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
               std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

void filter_average(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                    std::size_t bpp, std::uint8_t* out) {
  for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
  for (std::size_t i = bpp; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + above[i]) >> 1));
  }
}

void filter_paeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                  std::size_t bpp, std::uint8_t* out) {
  // With nothing to the left the predictor is always the byte above.
  for (std::size_t i = 0; i < bpp; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  for (std::size_t i = bpp; i < n; ++i) {
    const int a = row[i - bpp], b = above[i], c = above[i - bpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
}

// Every row prefixed with its filter byte, ready to deflate.
// Every byte is written, so the buffer is left uninitialised.
std::unique_ptr<std::uint8_t[]> filter_rows(const Picture& picture) {
  const std::size_t n = picture.row_bytes();
  const std::size_t bpp = picture.channels;
  auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>((n + 1) * picture.height);
  std::vector<std::uint8_t> scratch(n * (kFilterCount - 1));
  const std::vector<std::uint8_t> zero_row(n, 0);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.data.data() + n * y;
    const std::uint8_t* above = y == 0 ? zero_row.data() : row - n;
    std::uint8_t* sub = scratch.data();
    filter_sub(row, n, bpp, sub);
    filter_up(row, above, n, sub + n);
    filter_average(row, above, n, bpp, sub + 2 * n);
    filter_paeth(row, above, n, bpp, sub + 3 * n);
    const std::uint8_t* const candidates[kFilterCount] = {row, sub, sub + n, sub + 2 * n,
                                                          sub + 3 * n};
    int best = None;
    std::uint32_t best_sum = signed_sum(row, n);
    for (int f = Sub; f < kFilterCount; ++f) {
      const std::uint32_t sum = signed_sum(candidates[f], n);
      if (sum < best_sum) best = f, best_sum = sum;
    }
    std::uint8_t* out = filtered.get() + (n + 1) * y;
    out[0] = static_cast<std::uint8_t>(best);
    std::copy_n(candidates[best], n, out + 1);
  }
  return filtered;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data and CRC of one chunk.
void append_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
                  std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  put_u32(out, libdeflate_crc32(0, out.data() + type_at, 4 + size));
}

// The whole stream: signature, header, the deflated rows, palette when
// there is one, end.
std::vector<std::uint8_t> png_stream(std::uint32_t width, std::uint32_t height,
                                     std::uint8_t colour_type,
                                     std::span<const std::uint8_t> palette,
                                     std::span<const std::uint8_t> deflated) {
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.push_back(8);  // bit depth
  header.push_back(colour_type);
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filtering, no interlace

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  out.reserve(deflated.size() + 1024);
  append_chunk(out, "IHDR", header.data(), header.size());
  if (!palette.empty()) append_chunk(out, "PLTE", palette.data(), palette.size());
  for (std::size_t at = 0; at < deflated.size(); at += kMaxChunkData) {
    const std::size_t size = std::min(kMaxChunkData, deflated.size() - at);
    append_chunk(out, "IDAT", deflated.data() + at, size);
  }
  append_chunk(out, "IEND", nullptr, 0);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> deflate(const std::uint8_t* data,
                                                              std::size_t size, int level) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor) return std::unexpected(std::string(codec::kOutOfMemoryText));
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
  std::vector<std::uint8_t> compressed(bound);
  const std::size_t compressed_size =
      libdeflate_zlib_compress(compressor.get(), data, size, compressed.data(), bound);
  if (compressed_size == 0) return std::unexpected(std::string("압축하지 못했습니다"));
  compressed.resize(compressed_size);
  return compressed;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const Picture& picture) {
  const bool eight_bit =
      picture.sample == SampleType::U8 && picture.channels >= 1 && picture.channels <= 4;
  const Picture converted = eight_bit ? Picture{} : to_rgba8(picture);
  const Picture& source = eight_bit ? picture : converted;
  if (source.empty()) return std::unexpected(std::string("그림이 비어 있습니다"));

  const std::size_t filtered_size = (source.row_bytes() + 1) * source.height;
  const auto filtered = filter_rows(source);
  auto deflated = deflate(filtered.get(), filtered_size, kFastLevel);
  if (!deflated) return std::unexpected(deflated.error());
  return png_stream(source.width, source.height, colour_type(source.channels), {}, *deflated);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_palette_png(
    std::uint32_t width, std::uint32_t height, std::span<const std::array<std::uint8_t, 3>> palette,
    std::span<const std::uint8_t> indices) {
  if (width == 0 || height == 0 || indices.size() != static_cast<std::size_t>(width) * height ||
      palette.empty() || palette.size() > 256) {
    return std::unexpected(std::string("팔레트 그림이 잘못되었습니다"));
  }
  // Indices are not magnitudes, so the row filters would only get in the
  // way: every row goes unfiltered.
  std::vector<std::uint8_t> rows((static_cast<std::size_t>(width) + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* out = rows.data() + (static_cast<std::size_t>(width) + 1) * y;
    out[0] = None;
    std::copy_n(indices.data() + static_cast<std::size_t>(width) * y, width, out + 1);
  }
  auto deflated = deflate(rows.data(), rows.size(), kSmallLevel);
  if (!deflated) return std::unexpected(deflated.error());
  std::vector<std::uint8_t> entries;
  for (const auto& colour : palette) entries.insert(entries.end(), colour.begin(), colour.end());
  return png_stream(width, height, 3, entries, *deflated);
}

std::expected<void, std::string> write_png_file(const Picture& picture,
                                                const std::filesystem::path& path) {
  auto encoded = encode_png(picture);
  if (!encoded) return std::unexpected(encoded.error());
  return write_file_bytes(path, *encoded);
}

std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_file(path, "wb"), std::fclose);
  if (!file) return std::unexpected(platform::errno_text(errno));
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // A full disk shows up only when the buffered tail is flushed.
  std::FILE* raw = file.release();
  if (!ok || std::ferror(raw) != 0) {
    const int error = errno != 0 ? errno : EIO;
    std::fclose(raw);
    return std::unexpected(platform::errno_text(error));
  }
  if (std::fclose(raw) != 0) return std::unexpected(platform::errno_text(errno));
  return {};
}

}  // namespace quillo::imaging
