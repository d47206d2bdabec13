/*
 * Makes source files for the export tests and reads back what an export wrote. Pictures are built
 * in memory as RGBA, written as PNG or GIF into a scratch folder and named in a request through
 * item() and crop(). After the run the outputs come back through decode_rgba(), pixel() or
 * webp_frame_durations(), and colours are compared exactly or with near(). RecordingSink keeps the
 * events that arrive during a run, and ScratchDir holds all files of one test.
 */
#pragma once
// Small source files made in code, and readers for what an export wrote.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>
#include <webp/demux.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/event_sink.h"
#include "bridge/json.h"
#include "imaging/picture.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/source.h"

namespace quillo::thumbs::export_fixtures {

namespace fs = std::filesystem;

// The defaulted comparison is exact in all three channels, for lossless outputs; near() serves the
// others.
struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// An RGBA picture whose left part up to split_x is `left` and the rest `right`.
inline imaging::Picture two_tone(std::uint32_t width, std::uint32_t height, std::uint32_t split_x,
                                 Rgb left, Rgb right) {
  imaging::Picture picture = imaging::make_rgba(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgb c = x < split_x ? left : right;
      // The index is worked out in size_t so that large pictures do not overflow 32 bits. With a
      // width of 40, pixel (3, 2) starts at byte (2 * 40 + 3) * 4 = 332.
      std::uint8_t* p = &picture.data[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
  return picture;
}

// Pseudo-random pixels: they barely compress, so writing one takes many
// system calls, and two pictures from different seeds differ everywhere.
inline imaging::Picture noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  imaging::Picture picture = imaging::make_rgba(width, height);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < picture.data.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // Every fourth byte is alpha and stays opaque; the others take the top eight bits of the
    // state. The sequence depends on the seed alone, so a test can make the same picture again.
    picture.data[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(state >> 24);
  }
  return picture;
}

inline void write_png(const fs::path& path, const imaging::Picture& rgba) {
  fs::create_directories(path.parent_path());
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // The encoder writes into its own memory buffer, which is fetched after encoding and saved in
  // one go.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = rgba.width;
  ihdr.height = rgba.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgba.data.data(), rgba.data.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  int error = 0;
  auto* bytes = static_cast<char*>(spng_get_png_buffer(ctx, &size, &error));
  std::ofstream(path, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
  // The buffer was handed over by spng_get_png_buffer() and belongs to the caller, so freeing the
  // context does not release it.
  std::free(bytes);
  spng_ctx_free(ctx);
}

// A GIF whose frame i is filled with colours[i] and shown for
// delays_cs[i] hundredths of a second.
inline void write_gif(const fs::path& path, int width, int height, const std::vector<Rgb>& colours,
                      const std::vector<int>& delays_cs) {
  fs::create_directories(path.parent_path());
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.string().c_str(), false, &error);
  // Graphics control blocks, which carry the delays, exist only in the GIF89a version.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, nullptr);
  // Every pixel has index 0, so this one row serves all lines of all frames; only the frame's own
  // colour map changes.
  std::vector<GifPixelType> row(static_cast<std::size_t>(width), 0);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // The control block must come before the image it applies to. There must be at least as many
    // delays as colours.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delays_cs[i];
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    // A GIF colour map needs a power of two entries, so an unused black one fills up the pair.
    std::array<GifColorType, 2> map_colours{
        GifColorType{colours[i].r, colours[i].g, colours[i].b}, GifColorType{0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, map_colours.data());
    EGifPutImageDesc(gif, 0, 0, width, height, false, map);
    for (int y = 0; y < height; ++y) EGifPutLine(gif, row.data(), width);
    GifFreeMapObject(map);
  }
  EGifCloseFile(gif, &error);
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector and no error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Durations in milliseconds of every frame of an animated WebP; empty when
// the file is not one.
inline std::vector<int> webp_frame_durations(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_bytes(path);
  // This only points into bytes, which therefore has to live as long as the demuxer.
  WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  std::vector<int> durations;
  if (demux == nullptr) return durations;
  WebPIterator iter;
  // Frames are counted from 1; asking for frame 0 would give the last one.
  if (WebPDemuxGetFrame(demux, 1, &iter)) {
    do {
      durations.push_back(iter.duration);
    } while (WebPDemuxNextFrame(&iter));
    WebPDemuxReleaseIterator(&iter);
  }
  WebPDemuxDelete(demux);
  return durations;
}

inline Rgb pixel(const imaging::Picture& rgba, std::uint32_t x, std::uint32_t y) {
  // Nothing is checked here: x and y must lie inside the picture, and the picture must have four
  // bytes per pixel.
  const std::uint8_t* p = &rgba.data[(static_cast<std::size_t>(y) * rgba.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Remembers every event, from whichever thread it came.
class RecordingSink final : public bridge::EventSink {
 public:
  bool emit(std::string_view event, const bridge::Json& payload) override {
    // Both lists grow under one lock, so names[i] and payloads[i] belong to the same event.
    std::lock_guard lock(mutex_);
    names.emplace_back(event);
    payloads.push_back(payload);
    return true;
  }
  // Tests read these lists without the lock, which is right only after the command that sends the
  // events has returned.
  std::vector<std::string> names;
  std::vector<bridge::Json> payloads;

 private:
  std::mutex mutex_;
};

// A fresh folder per test, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(fs::temp_directory_path() / ("quillo-export-test-" + name + "-" +
                                           std::to_string(::getpid()))) {
    // A run that was killed may have left this folder behind under a process id that is now used
    // again.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Request pieces as the page sends them.
inline bridge::Json item(const fs::path& path, bridge::Json crops = bridge::Json::object()) {
  // Without crops the export uses the centred crop for every ratio.
  return {{"path", path.string()}, {"crops", std::move(crops)}};
}

inline bridge::Json crop(double x, double y, double w, double h) {
  return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// A written output as RGBA, through the program's own decoder.
inline imaging::Picture decode_rgba(const fs::path& path) {
  auto picture = imaging::decode_still(path);
  // A failed decode is recorded and an empty picture returned, so the test goes on to its own
  // checks.
  EXPECT_TRUE(picture) << path << ": " << (picture ? "" : picture.error());
  return picture ? imaging::to_rgba8(*picture) : imaging::Picture{};
}

inline bool near(Rgb a, Rgb b, int tolerance = 2) {
  // The bytes widen to int before the subtraction, so a difference below zero does not wrap.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

}  // namespace quillo::thumbs::export_fixtures
