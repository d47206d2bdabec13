/*
 * Produces the test pictures and encoded files that the imaging tests feed to the decoders. Codec
 * libraries do the JPEG, PNG and WebP encoding and throw out a Bytes vector, while TIFF metadata,
 * GIF files and added segments are put together byte by byte, so a test can choose the exact
 * layout. Library buffers are copied into Bytes and released before returning. Most builders trust
 * their arguments: sizes, channel counts and palette lengths must already fit together.
 */
#include "test_images.h"

#include <libdeflate.h>
#include <spng.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "platform/paths.h"

namespace quillo::imaging::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The process id separates test processes running side by side, and the counter separates
  // folders within one process.
  static std::atomic<int> serial{0};
  path_ = platform::temp_folder() /
          ("quillo-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  // An earlier process with the same id may have left a folder behind; removing it gives each test
  // an empty start.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // Error codes instead of exceptions, because a destructor must not throw. Owner access is added
  // back first in case a test took it away, which would block the removal.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Makes no parent folders, so name has to sit in a folder that exists. A failed open surfaces as
// the exception below, since writing to a failed stream leaves it failed.
fs::path TempDir::write(const std::string& name, const Bytes& bytes) const {
  const fs::path p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p;
}

Picture quadrants(std::uint32_t w, std::uint32_t h, std::uint8_t channels) {
  Picture p{w, h, channels, SampleType::U8, {}};
  p.data.resize(p.row_bytes() * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // With an odd size the middle column and row go to the right and bottom: width 5 gives
      // columns 0-1 left and 2-4 right.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      std::uint32_t c = !bottom ? (right ? 0x00FF00 : 0xFF0000) : (right ? 0xFFFFFF : 0x0000FF);
      std::uint8_t* o = &p.data[(static_cast<std::size_t>(y) * w + x) * channels];
      // Three bytes are written per pixel, so channels must be 3 or 4.
      o[0] = static_cast<std::uint8_t>(c >> 16);
      o[1] = static_cast<std::uint8_t>(c >> 8);
      o[2] = static_cast<std::uint8_t>(c);
      if (channels == 4) o[3] = 255;
    }
  }
  return p;
}

std::uint32_t rgb_at(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* o = &p.data[(static_cast<std::size_t>(y) * p.width + x) * p.channels];
  // Grey is spread over three channels: 128 * 0x010101 = 0x808080. For two channels the second one
  // is ignored.
  if (p.channels < 3) return o[0] * 0x010101u;
  return (std::uint32_t{o[0]} << 16) | (std::uint32_t{o[1]} << 8) | o[2];
}

char quadrant_at(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t c = rgb_at(p, x, y);
  const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF),
            b = static_cast<int>(c & 0xFF);
  // Strictly within 40, so 0 accepts up to 39 and 255 accepts from 216. The two bands do not meet,
  // hence at most one letter fits.
  auto near = [](int v, int t) { return v > t - 40 && v < t + 40; };
  if (near(r, 255) && near(g, 0) && near(b, 0)) return 'R';
  if (near(r, 0) && near(g, 255) && near(b, 0)) return 'G';
  if (near(r, 0) && near(g, 0) && near(b, 255)) return 'B';
  if (near(r, 255) && near(g, 255) && near(b, 255)) return 'W';
  return '?';
}

Bytes tiff_orientation(int value, int type, bool big_endian) {
  Bytes t;
  auto put16 = [&](unsigned v) {
    if (big_endian) {
      t.push_back(static_cast<std::uint8_t>(v >> 8));
      t.push_back(static_cast<std::uint8_t>(v));
    } else {
      t.push_back(static_cast<std::uint8_t>(v));
      t.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto put32 = [&](unsigned v) {
    if (big_endian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  if (big_endian) {
    t = {'M', 'M'};
  } else {
    t = {'I', 'I'};
  }
  put16(42);
  // Offset of the first IFD, counted from the start of the structure: right after this 8-byte
  // header.
  put32(8);
  put16(1);       // one entry
  put16(0x0112);  // Orientation
  put16(static_cast<unsigned>(type));
  // Number of values, not bytes. The whole structure comes to 8 + 2 + 12 + 4 = 26 bytes.
  put32(1);
  // The value sits left-aligned in the 4-byte field.
  if (type == 1) {
    t.push_back(static_cast<std::uint8_t>(value));
    t.insert(t.end(), 3, 0);
  } else if (type == 4) {
    put32(static_cast<unsigned>(value));
  } else {
    // SHORT and any unlisted type code share this layout. Big-endian 6 becomes 00 06 00 00 here,
    // but 00 00 00 06 as a LONG.
    put16(static_cast<unsigned>(value));
    put16(0);
  }
  put32(0);  // no next IFD
  return t;
}

namespace {

// Takes ownership of a buffer allocated by TurboJPEG, which has to be released with tjFree.
Bytes take_tj(unsigned char* buf, unsigned long size) {
  Bytes out(buf, buf + size);
  tjFree(buf);
  return out;
}

}  // namespace

Bytes encode_jpeg(const Picture& p, int flags, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const bool grey = p.channels == 1;
  // Pitch 0 means tightly packed rows. The null buffer lets the library allocate, and 4:4:4
  // sampling keeps colour at full resolution, so quadrant edges do not bleed through chroma
  // averaging. Anything but one channel is read as packed RGB.
  const int rc = tjCompress2(tj, p.data.data(), static_cast<int>(p.width), 0,
                             static_cast<int>(p.height), grey ? TJPF_GRAY : TJPF_RGB, &buf, &size,
                             grey ? TJSAMP_GRAY : TJSAMP_444, quality, flags);
  tjDestroy(tj);
  if (rc != 0) throw std::runtime_error("jpeg encode failed");
  return take_tj(buf, size);
}

Bytes encode_cmyk_jpeg(std::uint32_t w, std::uint32_t h, const std::uint8_t cmyk[4]) {
  Bytes pixels(static_cast<std::size_t>(w) * h * 4);
  // Repeats the four ink bytes over the whole picture, giving one flat colour.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = cmyk[i % 4];
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, pixels.data(), static_cast<int>(w), 0, static_cast<int>(h),
                             TJPF_CMYK, &buf, &size, TJSAMP_444, 100, 0);
  tjDestroy(tj);
  if (rc != 0) throw std::runtime_error("cmyk jpeg encode failed");
  return take_tj(buf, size);
}

Bytes with_jpeg_exif(const Bytes& jpeg, const Bytes& tiff) {
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // The length field counts itself but not the two marker bytes. A 26-byte TIFF gives a 36-byte
  // segment and a length of 34. Since it has 16 bits, the TIFF may be at most 65527 bytes.
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length);
  // The segment goes directly behind the two-byte start-of-image marker, ahead of whatever the
  // JPEG already holds.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes encode_png(const PngSpec& s) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{s.width,
                 s.height,
                 s.bit_depth,
                 s.colour_type,
                 0,
                 0,
                 static_cast<std::uint8_t>(s.interlaced ? 1 : 0)};
  spng_set_ihdr(ctx, &ihdr);
  if (!s.plte.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(s.plte.size() / 3);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      plte.entries[i] = {s.plte[i * 3], s.plte[i * 3 + 1], s.plte[i * 3 + 2], 255};
    }
    spng_set_plte(ctx, &plte);
  }
  if (!s.trns.empty()) {
    spng_trns trns{};
    // The meaning of trns follows the colour type: one alpha per palette entry for 3, one
    // transparent grey value for 0, otherwise a transparent RGB triple. The last two read one and
    // three elements without checking.
    if (s.colour_type == 3) {
      trns.n_type3_entries = static_cast<std::uint32_t>(s.trns.size());
      for (std::size_t i = 0; i < s.trns.size(); ++i) trns.type3_alpha[i] = s.trns[i];
    } else if (s.colour_type == 0) {
      trns.gray = s.trns[0];
    } else {
      trns.red = s.trns[0];
      trns.green = s.trns[1];
      trns.blue = s.trns[2];
    }
    spng_set_trns(ctx, &trns);
  }
  // A mutable copy, because the exif field is a plain char pointer. It is declared outside the if
  // so that the bytes are still there when the image is encoded.
  Bytes exif_copy = s.exif;
  if (!exif_copy.empty()) {
    spng_exif exif{exif_copy.size(), reinterpret_cast<char*>(exif_copy.data())};
    if (spng_set_exif(ctx, &exif) != 0) throw std::runtime_error("png exif refused");
  }
  // RAW: the rows exactly as the file stores them, 16-bit samples big-endian.
  int rc = spng_encode_image(ctx, s.raw.data(), s.raw.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
  if (rc != 0) throw std::runtime_error(std::string("png encode failed: ") + spng_strerror(rc));
  std::size_t size = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx, &size, &err);
  Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + size);
  // The buffer from spng_get_png_buffer belongs to the caller and is released with free, apart
  // from the context.
  std::free(buf);
  spng_ctx_free(ctx);
  return out;
}

Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
  PngSpec spec;
  spec.raw = {1, 2, 3, 255};
  Bytes b = encode_png(spec);
  for (int i = 0; i < 4; ++i) {
    // Width starts at 16, after the 8-byte signature, the length and the type; height follows at
    // 20. Both are big-endian: 70000 is written as 00 01 11 70.
    b[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    b[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // The IHDR checksum covers the 4 type bytes and 13 data bytes from offset 12, so it is stored at
  // 12 + 17 = 29. It must be computed after both sizes are patched, or a decoder would reject the
  // chunk before looking at them.
  const std::uint32_t crc = libdeflate_crc32(0, b.data() + 12, 17);
  for (int i = 0; i < 4; ++i) b[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return b;
}

Bytes encode_webp(const Picture& p, bool lossless, const Bytes& exif) {
  std::uint8_t* out = nullptr;
  std::size_t size = 0;
  const int w = static_cast<int>(p.width), h = static_cast<int>(p.height);
  const int stride = static_cast<int>(p.row_bytes());
  if (p.channels == 4) {
    size = lossless ? WebPEncodeLosslessRGBA(p.data.data(), w, h, stride, &out)
                    : WebPEncodeRGBA(p.data.data(), w, h, stride, 95, &out);
  } else {
    size = lossless ? WebPEncodeLosslessRGB(p.data.data(), w, h, stride, &out)
                    : WebPEncodeRGB(p.data.data(), w, h, stride, 95, &out);
  }
  // These WebP calls report failure by returning size 0, not by an error code.
  if (size == 0) throw std::runtime_error("webp encode failed");
  Bytes bytes(out, out + size);
  WebPFree(out);
  if (exif.empty()) return bytes;
  WebPData image{bytes.data(), bytes.size()};
  // The 1 asks the mux to copy its input, and the chunk below is added the same way, so it does
  // not depend on the local buffers.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  WebPData chunk{exif.data(), exif.size()};
  WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
  WebPData assembled{};
  if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) throw std::runtime_error("webp mux failed");
  Bytes with_exif(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return with_exif;
}

Bytes encode_animated_webp(const std::vector<Picture>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  // Needs at least one frame. The first one sets the canvas, and the others must match its size
  // and be RGBA, as the import below assumes w * 4 bytes per row.
  const int w = static_cast<int>(frames.front().width), h = static_cast<int>(frames.front().height);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Picture& f : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Set before the import so the pixels are stored as ARGB, the form lossless coding works on.
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    WebPPictureImportRGBA(&pic, f.data.data(), w * 4);
    WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
    WebPPictureFree(&pic);
    timestamp += 100;
  }
  // A null frame marks the end and gives the last picture its duration: three frames start at 0,
  // 100 and 200 ms, and this call ends the animation at 300.
  WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
  WebPData data{};
  WebPAnimEncoderAssemble(enc, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return out;
}

namespace {

// LZW with 8-bit minimum code size, a clear code often enough that codes
// never grow past 9 bits: bigger than real LZW, trivially correct.
Bytes lzw_blocks(const Bytes& indices) {
  Bytes packed;
  std::uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](unsigned code) {
    // Codes are packed from the low bit up. The opening clear code, 256, gives a first byte of 0
    // and leaves a single 1 bit for the next.
    acc |= code << bits;
    bits += 9;
    while (bits >= 8) {
      packed.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  emit(256);
  std::size_t since_clear = 0;
  for (std::uint8_t i : indices) {
    // After a clear, each code but the first makes the decoder add one table entry, starting at
    // 258. 200 literals reach 258 + 199 = 457, below the 512 at which codes would grow to 10 bits.
    if (since_clear == 200) {
      emit(256);
      since_clear = 0;
    }
    emit(i);
    ++since_clear;
  }
  emit(257);
  // Pushes out the last partial byte, its upper bits zero.
  if (bits > 0) packed.push_back(static_cast<std::uint8_t>(acc));
  Bytes out = {8};
  // GIF data travels in blocks of at most 255 bytes, each led by its length; the zero after the
  // loop ends the chain.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Palette padded to a power of two; returns the size field (0-7).
int put_palette(Bytes& b, const Bytes& rgb) {
  int field = 0;
  while ((2u << field) * 3 < rgb.size()) ++field;
  b.insert(b.end(), rgb.begin(), rgb.end());
  // A 9-byte palette of three colours gets field 1, a table of four, and 3 zero bytes. More than
  // 256 colours would need a field above 7, which does not fit the three bits it is stored in.
  b.insert(b.end(), (2u << field) * 3 - rgb.size(), 0);
  return field;
}

}  // namespace

Bytes encode_gif(std::uint16_t width, std::uint16_t height, const Bytes& palette,
                 const std::vector<GifFrameSpec>& frames, bool trailer) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put16(b, width);
  put16(b, height);
  Bytes table;
  const int field = palette.empty() ? 0 : put_palette(table, palette);
  // Bit 7 announces a global table and the low three bits carry its size field: a three-colour
  // palette gives 0x80 | 0x70 | 1 = 0xF1. With no palette the flag stays clear and no table
  // follows.
  b.push_back(static_cast<std::uint8_t>(palette.empty() ? 0 : 0x80 | (7 << 4) | field));
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), table.begin(), table.end());
  for (const GifFrameSpec& f : frames) {
    b.insert(b.end(), {0x21, 0xF9, 4});
    // Disposal starts at bit 2 and bit 0 says whether the transparent index counts: disposal 2
    // with transparency gives 9. Without it, the index written below is 0 and is ignored.
    b.push_back(static_cast<std::uint8_t>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
    put16(b, f.delay_cs);
    b.push_back(static_cast<std::uint8_t>(f.transparent >= 0 ? f.transparent : 0));
    b.push_back(0);
    b.push_back(0x2C);
    put16(b, f.left);
    put16(b, f.top);
    put16(b, f.width);
    put16(b, f.height);
    Bytes local;
    std::uint8_t flags = f.interlaced ? 0x40 : 0;
    if (!f.local_palette.empty())
      flags |= static_cast<std::uint8_t>(0x80 | put_palette(local, f.local_palette));
    b.push_back(flags);
    b.insert(b.end(), local.begin(), local.end());
    Bytes ordered = f.indices;
    // The specification lists rows in display order, while an interlaced GIF stores them in four
    // passes. Eight rows are stored as 0, 4, 2, 6, 1, 3, 5, 7.
    if (f.interlaced) {
      ordered.clear();
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < f.height; y += kStep[pass]) {
          ordered.insert(ordered.end(), f.indices.begin() + y * f.width,
                         f.indices.begin() + (y + 1) * f.width);
        }
      }
    }
    const Bytes data = lzw_blocks(ordered);
    b.insert(b.end(), data.begin(), data.end());
  }
  if (trailer) b.push_back(0x3B);
  return b;
}

}  // namespace quillo::imaging::testing
