/*
 * Decodes the first picture of a TIFF held in memory, and estimates from the start of a file how
 * much memory its decoding could take. decode_tiff opens the bytes through callbacks over a Memory
 * cursor, reads the tags into a Layout, and lets that choose between copying samples as stored and
 * the library's RGBA conversion. Both readers fill a Picture that is sized and checked against the
 * memory limit beforehand. The estimate parses the directory by itself, without the library, and
 * answers kMemoryLimit whenever it cannot tell.
 */
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

// The file's bytes, read by the library through these callbacks.
struct Memory {
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
};

// Copies what is left when less than the request remains: at 90 in a 100-byte file, asking for 20
// gives 10. The position test must come before the subtraction, which would wrap for a position
// past the end.
tmsize_t read_memory(thandle_t handle, void* into, tmsize_t size) {
  auto* m = static_cast<Memory*>(handle);
  if (size <= 0 || m->at >= m->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size),
                                              m->bytes.size() - static_cast<std::size_t>(m->at));
  std::memcpy(into, m->bytes.data() + m->at, n);
  m->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return 0; }
// A position past the end is accepted here; read_memory then returns 0 for it.
toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  const toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size() : 0;
  m->at = base + offset;
  return m->at;
}
int close_nothing(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<Memory*>(handle)->bytes.size(); }
// Gives the library the caller's whole buffer to read in place, so the bytes must stay alive until
// the TIFF is closed. Nothing is allocated, which is why unmapping does nothing.
int map_memory(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<Memory*>(handle);
  *base = const_cast<std::uint8_t*>(m->bytes.data());
  *size = m->bytes.size();
  return 1;
}
void unmap_nothing(thandle_t, void*, toff_t) {}

// The first error the library reports is the cause; later ones follow
// from it. Kept per file, as decoders run on several threads at once.
int keep_first_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto* text = static_cast<std::string*>(user_data);
  // An empty string means no error has been kept yet. Messages longer than 511 characters are cut
  // to fit the line.
  if (text->empty()) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    *text = line;
  }
  // A non-zero result tells the library the message is handled, so its global handler stays
  // silent.
  return 1;
}
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Where a classic TIFF's first directory lies; none for BigTIFF or a
// damaged header.
std::optional<std::uint64_t> first_directory(ByteView b) {
  if (b.size() < 8) return std::nullopt;
  const bool little = b[0] == 'I';
  if ((little ? le16(b, 2) : be16(b, 2)) != 42) return std::nullopt;
  return little ? le32(b, 4) : be32(b, 4);
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The tags that decide how the samples are read. Width and height stay 0 when their tags are
// missing, which decode_tiff reports as damage.
struct Layout {
  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  bool has_photometric = false;
  bool alpha = false, premultiplied = false;
};

Layout read_layout(TIFF* tiff) {
  Layout l;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.sample_format);
  l.has_photometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric) == 1;
  std::uint16_t extra = 0;
  std::uint16_t* kinds = nullptr;
  // Only the first extra sample is looked at, and whatever its kind it counts as alpha. The kinds
  // array belongs to the library and must not be freed.
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) == 1 && extra >= 1) {
    l.alpha = true;
    l.premultiplied = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return l;
}

// Grey or RGB, 8 or 16 bits, samples interleaved, at most one alpha: read
// as stored, keeping 16 bits. Everything else goes through the library's
// general RGBA reader.
bool is_plain(const Layout& l) {
  if (!l.has_photometric || l.planar != PLANARCONFIG_CONTIG) return false;
  if (l.sample_format != SAMPLEFORMAT_UINT || (l.bits != 8 && l.bits != 16)) return false;
  const int colour = l.photometric == PHOTOMETRIC_RGB          ? 3
                     : l.photometric == PHOTOMETRIC_MINISBLACK ? 1
                                                               : 0;
  // The sample count must match exactly: RGB with one extra sample is 3 + 1 = 4 and plain, while
  // RGB with two extras has 5 and goes to the general reader.
  return colour != 0 && l.samples == colour + (l.alpha ? 1 : 0);
}

// Divides colour by alpha in place, taking alpha as the last sample of each pixel. Call it once
// per picture, as a second pass would brighten the colours again.
template <class Sample>
void unpremultiply(Picture& picture) {
  constexpr std::uint32_t top = sizeof(Sample) == 1 ? 255 : 65535;
  auto* s = reinterpret_cast<Sample*>(picture.data.data());
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  const std::size_t n = picture.channels;
  for (std::size_t i = 0; i < pixels; ++i, s += n) {
    const std::uint32_t a = s[n - 1];
    // Alpha 0 would divide by zero, and full alpha leaves the colour unchanged.
    if (a == 0 || a == top) continue;
    for (std::size_t c = 0; c + 1 < n; ++c) {
      // Adding a / 2 rounds to nearest: 8-bit colour 64 at alpha 128 gives (16320 + 64) / 128 =
      // 128. Colour above its alpha would pass the top, so 200 at alpha 100 gives 510 and is held
      // to 255. The largest 16-bit sum, 65535 x 65535 + 32767, still fits in 32 bits.
      s[c] = static_cast<Sample>(std::min<std::uint32_t>(top, (s[c] * top + a / 2) / a));
    }
  }
}

void unpremultiply(Picture& picture) {
  if (picture.sample == SampleType::U8) {
    unpremultiply<std::uint8_t>(picture);
  } else {
    unpremultiply<std::uint16_t>(picture);
  }
}

// Fills a picture already sized for the layout that is_plain accepted. An empty error means the
// library's own message, caught by keep_first_error, should be used instead.
std::expected<void, std::string> read_plain(TIFF* tiff, Picture& picture) {
  const std::size_t row = picture.row_bytes();
  if (!TIFFIsTiled(tiff)) {
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      if (TIFFReadScanline(tiff, picture.data.data() + y * row, y, 0) < 0) {
        return std::unexpected(std::string());
      }
    }
    return {};
  }
  std::uint32_t tile_w = 0, tile_h = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_w);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_h);
  const tmsize_t tile_size = TIFFTileSize(tiff);
  // The copy below takes tile_h rows of tile_w pixels from the buffer, so a smaller tile would be
  // read past its end. Zero sides would keep the loops from advancing.
  if (tile_w == 0 || tile_h == 0 || tile_size <= 0 ||
      static_cast<std::uint64_t>(tile_size) <
          static_cast<std::uint64_t>(tile_w) * tile_h * picture.pixel_bytes()) {
    return std::unexpected(std::string(kUnsupportedText));
  }
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_size));
  const std::size_t tile_row = static_cast<std::size_t>(tile_w) * picture.pixel_bytes();
  for (std::uint32_t ty = 0; ty < picture.height; ty += tile_h) {
    for (std::uint32_t tx = 0; tx < picture.width; tx += tile_w) {
      if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0) return std::unexpected(std::string());
      // Tiles at the right and bottom edges reach beyond the picture, so only the part inside is
      // copied. With width 100 and 64-pixel tiles, the second column starts at 64 and gives 36
      // pixels a row.
      const std::uint32_t rows = std::min(tile_h, picture.height - ty);
      const std::size_t bytes = std::min(tile_w, picture.width - tx) * picture.pixel_bytes();
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(picture.data.data() + (ty + r) * row + tx * picture.pixel_bytes(),
                    tile.data() + r * tile_row, bytes);
      }
    }
  }
  return {};
}

// Palette, bilevel, YCbCr, CMYK, separate planes and the rest, as RGBA 8.
std::expected<void, std::string> read_general(TIFF* tiff, Picture& picture) {
  char message[1024] = "";
  TIFFRGBAImage image;
  // The reader explains what it cannot handle in `message`.
  if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message)) {
    return std::unexpected(library_failure(message, kUnsupportedText));
  }
  // Rows as stored: the Orientation tag is applied once, with EXIF's.
  image.req_orientation = image.orientation;
  const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(picture.data.data()),
                                  picture.width, picture.height);
  const bool alpha = image.alpha != 0;
  // Ended before the result is checked, so the reader's buffers are released on failure too.
  TIFFRGBAImageEnd(&image);
  if (!ok) return std::unexpected(std::string());
  // The library packs each pixel into a 32-bit word with red in the lowest byte. That is R, G, B,
  // A in memory on a little-endian machine; a big-endian one needs the swap.
  if constexpr (std::endian::native == std::endian::big) {
    auto* words = reinterpret_cast<std::uint32_t*>(picture.data.data());
    for (std::size_t i = 0; i < picture.data.size() / 4; ++i) words[i] = std::byteswap(words[i]);
  }
  // The reader hands over alpha premultiplied, whatever the file held.
  if (alpha) unpremultiply(picture);
  return {};
}

// The library owns the profile's memory, so the bytes are copied out while the file is still open.
IccProfile icc_profile_of(TIFF* tiff) {
  std::uint32_t size = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &size, &data) != 1 || data == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return IccProfile(bytes, bytes + size);
}

}  // namespace

DecodedWithProfile decode_tiff(std::span<const std::uint8_t> bytes) {
  // This string and the Memory below are declared before the TIFF, so they are destroyed after it:
  // the library holds pointers to both until it closes.
  std::string error;
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected(std::string(kOutOfMemoryText));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_first_error, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMemoryLimit));
  const auto failed = [&error](const char* sentence) {
    return std::unexpected(library_failure(error, sentence));
  };

  Memory memory{bytes};
  const std::unique_ptr<TIFF, TiffCloser> tiff(
      TIFFClientOpenExt("tiff", "r", &memory, read_memory, write_nothing, seek_memory,
                        close_nothing, memory_size, map_memory, unmap_nothing, options.get()));
  if (!tiff) {
    // Writers often put the directory after the pixels, so a file cut short
    // loses it first.
    const auto directory = first_directory(bytes);
    // A directory starts with a two-byte entry count, so even that must fit. An offset of 5000 in
    // a 1000-byte file means the end is missing.
    if (directory && *directory + 2 > bytes.size()) {
      return std::unexpected(std::string(kTruncatedText));
    }
    return failed(kDamagedText);
  }

  const Layout layout = read_layout(tiff.get());
  if (layout.width == 0 || layout.height == 0) return std::unexpected(std::string(kDamagedText));
  const bool plain = is_plain(layout);
  // The general reader writes one 32-bit word a pixel, so its picture is four 8-bit channels even
  // when the file holds 16-bit samples.
  const std::uint8_t channels = plain ? static_cast<std::uint8_t>(layout.samples) : 4;
  const bool deep = plain && layout.bits == 16;
  Picture picture{layout.width, layout.height, channels, deep ? SampleType::U16 : SampleType::U8,
                  {}};
  // Checked before the resize, so a huge size in the tags is refused without allocating it.
  if (!fits_memory(picture.width, picture.height, picture.pixel_bytes())) {
    return std::unexpected(std::string(kMemoryLimitText));
  }
  picture.data.resize(picture.row_bytes() * picture.height);
  auto read = plain ? read_plain(tiff.get(), picture) : read_general(tiff.get(), picture);
  // A reader's own sentence, or else what the library said while reading.
  if (!read) return read.error().empty() ? failed(kUnreadableText) : std::unexpected(read.error());
  // For plain pictures only, as read_general has already undone its own premultiplying.
  if (plain && layout.alpha && layout.premultiplied) unpremultiply(picture);
  return ReducedPicture{std::move(picture), 1, icc_profile_of(tiff.get())};
}

// Classic and BigTIFF, either byte order.
bool is_tiff(std::span<const std::uint8_t> bytes) {
  // The length is passed because the signatures contain a zero byte, which would end an ordinary C
  // string early.
  return starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4) ||
         starts_with(bytes, "II+\0", 4) || starts_with(bytes, "MM\0+", 4);
}

namespace {

// Returns fewer bytes than asked when the file ends early, and none when the offset cannot be
// reached, so callers must check the size. It moves the file's position.
std::vector<std::uint8_t> read_at(std::FILE* file, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    return {};
  }
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  return bytes;
}

}  // namespace

// The first directory's picture, the one that is decoded, at up to four
// 16-bit samples a pixel (as stored or as the library's RGBA). Writers often
// put the directory after the picture's data, so it is read where it lies.
std::uint64_t tiff_decoded_bound(const FileHead& head) {
  constexpr std::uint64_t kPixelBytes = 8;
  const ByteView b = head.bytes;
  if (head.file == nullptr) return kMemoryLimit;
  const auto directory = first_directory(b);
  if (!directory) return kMemoryLimit;  // BigTIFF, or damaged
  const bool little = b[0] == 'I';
  const auto u16 = [little](ByteView v, std::size_t at) { return little ? le16(v, at) : be16(v, at); };
  const auto u32 = [little](ByteView v, std::size_t at) { return little ? le32(v, at) : be32(v, at); };
  const std::vector<std::uint8_t> count = read_at(head.file, *directory, 2);
  if (count.size() < 2) return kMemoryLimit;
  const std::size_t entries = u16(count, 0);
  // Each entry takes 12 bytes: tag at 0, type at 2, count at 4 and value at 8. The count is
  // 16-bit, so the table is at most 65535 x 12 = 786420 bytes.
  const std::vector<std::uint8_t> table = read_at(head.file, *directory + 2, entries * 12);
  if (table.size() < entries * 12) return kMemoryLimit;
  std::uint32_t width = 0, length = 0;
  for (std::size_t entry = 0; entry < table.size(); entry += 12) {
    constexpr std::uint32_t kShort = 3, kLong = 4;
    const std::uint32_t type = u16(table, entry + 2);
    // A short sits in the first two bytes of the value field. Read as 32 bits in a big-endian
    // file, a width of 640 would become 640 x 65536. Other types give 0, which ends as an unknown
    // size below.
    const std::uint32_t value =
        type == kShort ? u16(table, entry + 8) : type == kLong ? u32(table, entry + 8) : 0;
    if (u16(table, entry) == 256) width = value;
    if (u16(table, entry) == 257) length = value;
  }
  if (width == 0 || length == 0) return kMemoryLimit;
  return pixels_bound(width, length, kPixelBytes);
}

}  // namespace quillo::imaging::codec
