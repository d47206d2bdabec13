// Quantises one photo frame and writes it as a one-frame GIF, printing the
// time and the PSNR against the source; with --search it also compares the
// ways of mapping pixels to the palette (linear search, k-d tree, k-d tree
// plus cache).
//
//   gif_frame_bench in.png out.gif [--runs N] [--search]
//   tuning: [--wu N] [--passes N] [--rounds N] [--lightness W] [--limit L]
//           [--cache BITS] [--dither S] [--quantise-only]
#include <gif_lib.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animation/animation_encoder.h"
#include "animation/quantizer.h"

using namespace quillo::animation;

namespace {

// Reads a PNG into RGBA and measures the GIF work on it in two ways, each timed by median_ms and
// scored by psnr against the source. One way writes a whole file through AnimationEncoder, and
// read_gif_rgb then loads that file back, so it has to run after the timed writes. The other calls
// quantize_rgb on an RGB copy and rebuilds the pixels from palette and indices, once per set of
// options.
struct Image {
  std::uint32_t width = 0, height = 0;
  // Four bytes per pixel, rows packed without padding; psnr and the RGB copy in main index it that
  // way.
  std::vector<std::uint8_t> rgba;
};

bool read_png(const char* path, Image& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  spng_ctx* ctx = spng_ctx_new(0);
  // libspng reads from this buffer instead of copying it, so bytes has to outlive the decode.
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  spng_ihdr ihdr;
  std::size_t size = 0;
  bool ok =
      spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    out.width = ihdr.width;
    out.height = ihdr.height;
    out.rgba.resize(size);
    // SPNG_DECODE_TRNS applies a tRNS chunk, so transparency stored outside the pixels also ends
    // up in the alpha byte.
    ok = spng_decode_image(ctx, out.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  }
  spng_ctx_free(ctx);
  return ok;
}

// Compares three-byte pixels with four-byte ones and skips the reference's alpha. The pixel count
// comes from rgb, so rgba_ref must hold at least as many. If every sample is off by 1, the mean
// square is 1 and the result about 48.13 dB.
double psnr(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& rgba_ref) {
  double sum = 0;
  const std::size_t n = rgb.size() / 3;
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(rgb[i * 3 + c]) - rgba_ref[i * 4 + c];
      sum += d * d;
    }
  const double mse = sum / (n * 3.0);
  // Identical pictures would divide by zero, so they get a fixed 99 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Expands the first frame to packed RGB. The result is empty when the file cannot be opened or
// parsed, or holds no image.
std::vector<std::uint8_t> read_gif_rgb(const char* path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  std::vector<std::uint8_t> out;
  if (gif != nullptr && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    // A frame's own colour table takes precedence over the file's global one.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const int n = image.ImageDesc.Width * image.ImageDesc.Height;
    for (int i = 0; i < n; ++i) {
      const GifColorType c = map->Colors[image.RasterBits[i]];
      out.insert(out.end(), {c.Red, c.Green, c.Blue});
    }
  }
  if (gif != nullptr) DGifCloseFile(gif, &error);
  return out;
}

// The clock adds up the processor time of all threads in the process, so only the difference
// between two readings is useful.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor time, not wall time: the machines this runs on are shared, and
// waiting for a core says nothing about the code.
template <class F>
double median_ms(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t0 = cpu_ms();
    f();
    times.push_back(cpu_ms() - t0);
  }
  std::sort(times.begin(), times.end());
  // Takes the middle of the sorted times: the third of 5, and also the third of 4. With zero runs
  // f is never called and the result is 0, which is how --quantise-only skips the file write.
  return times.empty() ? 0 : times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s in.png out.gif [--runs N] [--search]\n", argv[0]);
    return 2;
  }
  int runs = 5;
  bool search = false;
  bool tune = false;
  bool quantise_only = false;  // skip the timed whole-file write
  QuantizeOptions custom;
  detail::SearchTuning custom_search;
  for (int i = 3; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    // Zero, negative or non-numeric counts become 1, so measure has at least one quantised frame
    // to score.
    if (std::strcmp(argv[i], "--runs") == 0 && has_value) runs = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--search") == 0) search = true;
    // Variants of the quantiser settings, for tuning.
    if (std::strcmp(argv[i], "--wu") == 0 && has_value)
      tune = true, custom.wu_cells = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--passes") == 0 && has_value)
      tune = true, custom.kmeans_passes = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--cache") == 0 && has_value)
      tune = true, custom_search.cache_bits = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--dither") == 0 && has_value)
      tune = true, custom.dither = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--rounds") == 0 && has_value)
      tune = true, custom.final_rounds = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--lightness") == 0 && has_value)
      tune = true, custom.lightness_weight = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--limit") == 0 && has_value)
      tune = true, custom.error_limit = std::atof(argv[++i]);
    if (std::strcmp(argv[i], "--quantise-only") == 0) quantise_only = true;
  }
  Image image;
  if (!read_png(argv[1], image)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }

  // median_ms ignores what the lambda returns, so errors leave it through this string, checked
  // once all runs are over.
  std::string failure;
  const double ms = median_ms(quantise_only ? 0 : runs, [&] {
    auto enc = AnimationEncoder::open(AnimationFormat::Gif, argv[2], image.width, image.height, 0);
    if (!enc) {
      failure = enc.error();
      return;
    }
    auto added = enc->add_frame(image.rgba, 100);
    if (!added) failure = added.error();
    auto done = enc->finish();
    // finish is called even after a failed add_frame, but its message must not replace the earlier
    // one.
    if (!done && failure.empty()) failure = done.error();
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 1;
  }
  if (!quantise_only)
    std::printf("ours  gif  %8.1f ms cpu  PSNR %.3f dB\n", ms,
                psnr(read_gif_rgb(argv[2]), image.rgba));

  // Widening to size_t first keeps the product from wrapping at 32 bits.
  std::vector<std::uint8_t> rgb(std::size_t{image.width} * image.height * 3);
  // Copying three of every four bytes drops alpha: pixel 2 goes from offset 8 to offset 6.
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
  auto measure = [&](const char* name, const QuantizeOptions& options,
                     const detail::SearchTuning& tuning) {
    QuantizedFrame frame;
    // Each run overwrites frame, so the PSNR and colour count below describe the last one.
    const double t = median_ms(
        runs, [&] { frame = *detail::quantize_rgb(rgb, image.width, image.height, options, tuning); });
    std::vector<std::uint8_t> back;
    back.reserve(rgb.size());
    // Looking the indices up in the palette scores the quantiser alone, with no GIF file in
    // between.
    for (std::uint8_t i : frame.indices)
      back.insert(back.end(), frame.palette[i].begin(), frame.palette[i].end());
    std::printf("  quantise (%-24s) %8.1f ms cpu  PSNR %.3f dB  %zu colours\n", name, t,
                psnr(back, image.rgba), frame.palette.size());
  };
  if (tune) measure("custom", custom, custom_search);
  if (search) {
    struct Variant {
      const char* name;
      bool naive;
      std::uint32_t cache_bits;
    } variants[] = {{"linear search, no cache", true, 0},
                    {"k-d tree, no cache", false, 0},
                    {"k-d tree + cache 6 bits", false, 6},
                    {"k-d tree + exact cache", false, 8}};
    for (const auto& v : variants) {
      detail::SearchTuning tuning;
      tuning.naive_search = v.naive;
      tuning.cache_bits = v.cache_bits;
      // The empty braces pass default QuantizeOptions, so tuning flags on the command line do not
      // affect this comparison.
      measure(v.name, {}, tuning);
    }
  }
  return 0;
}
