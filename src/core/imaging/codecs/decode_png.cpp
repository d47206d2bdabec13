#include <spng.h>

#include <memory>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Ancillary chunks (text, ICC, EXIF) are small in real files; these keep a
// crafted file from making the decoder hoard memory before the pixels.
constexpr std::size_t kChunkSizeLimit = 64u << 20;
constexpr std::size_t kChunkCacheLimit = 64u << 20;

std::string spng_text(int err) {
  switch (err) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT:
      return kTruncatedText;
    case SPNG_EMEM:
      return kOutOfMemoryText;
    default:
      return library_failure(spng_strerror(err));
  }
}

// Deflate packs at most 1032 bytes into one, so a file shorter than its
// filtered rows over that cannot hold them: it is cut short, and is refused
// before the picture is allocated.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

bool can_hold_rows(const spng_ihdr& ihdr, std::size_t file_size) {
  const std::uint64_t samples = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                                : ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                                                                     : 1;
  const std::uint64_t row = (std::uint64_t{ihdr.width} * samples * ihdr.bit_depth + 7) / 8 + 1;
  return std::uint64_t{ihdr.height} <= std::uint64_t{file_size} * kDeflateMaxRatio / row;
}

}  // namespace

Decoded decode_png(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(std::string(kOutOfMemoryText));
  spng_set_chunk_limits(ctx.get(), kChunkSizeLimit, kChunkCacheLimit);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (int err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
    return std::unexpected(spng_text(err));
  }
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(spng_text(err));

  // Looking for transparency reads every chunk up to the pixels, so this is
  // where a damaged or cut file first shows; later calls only repeat that
  // the reader gave up.
  spng_trns trns{};
  const int trns_err = spng_get_trns(ctx.get(), &trns);
  if (trns_err != 0 && trns_err != SPNG_ECHUNKAVAIL) return std::unexpected(spng_text(trns_err));
  const bool has_trns = trns_err == 0;
  const bool deep = ihdr.bit_depth == 16;

  // Keep the file's own layout where the decoder can hand it over as is;
  // expand only palettes, sub-byte grey and colour-key transparency.
  int format = SPNG_FMT_PNG;
  int flags = 0;
  std::uint8_t channels = 0;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      channels = 1;
      if (has_trns) {
        format = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        channels = 4;
        flags = SPNG_DECODE_TRNS;
      } else if (ihdr.bit_depth < 8) {
        format = SPNG_FMT_G8;
      }
      break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      channels = 2;
      break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
      channels = 3;
      if (has_trns) {
        format = deep ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        channels = 4;
        flags = SPNG_DECODE_TRNS;
      }
      break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      channels = 4;
      break;
    case SPNG_COLOR_TYPE_INDEXED:
      format = has_trns ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
      channels = has_trns ? 4 : 3;
      flags = has_trns ? SPNG_DECODE_TRNS : 0;
      break;
    default:
      return std::unexpected(std::string(kUnsupportedText));
  }
  const bool wide = deep && ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
  const std::uint64_t pixel_bytes = channels * (wide ? 2u : 1u);
  if (!fits_memory(ihdr.width, ihdr.height, pixel_bytes)) {
    return std::unexpected(std::string(kMemoryLimitText));
  }
  if (!can_hold_rows(ihdr, bytes.size())) return std::unexpected(std::string(kTruncatedText));
  std::size_t size = 0;
  if (int err = spng_decoded_image_size(ctx.get(), format, &size)) {
    return std::unexpected(spng_text(err));
  }
  Picture picture{ihdr.width, ihdr.height, channels, wide ? SampleType::U16 : SampleType::U8, {}};
  if (size != picture.row_bytes() * picture.height) {
    return std::unexpected(std::string(kUnsupportedText));
  }
  picture.data.resize(size);
  if (int err = spng_decode_image(ctx.get(), picture.data.data(), size, format, flags)) {
    return std::unexpected(spng_text(err));
  }
  return picture;
}

bool is_png(std::span<const std::uint8_t> bytes) {
  return starts_with(bytes, "\x89PNG\r\n\x1A\n", 8);
}

std::uint64_t png_decoded_bound(const FileHead& head) {
  if (head.bytes.size() < 24) return kMemoryLimit;
  // Up to 16-bit samples with alpha.
  return pixels_bound(be32(head.bytes, 16), be32(head.bytes, 20), 8);
}

}  // namespace quillo::imaging::codec
