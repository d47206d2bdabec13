// The JPEG writer against the way it used to encode (the fast DCT, default
// Huffman tables, colour halved at every quality), on the crops a batch
// export makes: per quality, the bytes, the encode time and the PSNR against
// the uncompressed crop, summed over every photo and crop.
//
//   jpeg_encode_bench [--runs N] photo.jpg...
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "imaging/codecs/jpeg_encoder.h"
#include "imaging/color/pixel_convert.h"
#include "imaging/geometry/render.h"
#include "imaging/source.h"

using namespace quillo::imaging;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The previous writer, kept here only to be measured against.
Bytes encode_before(tjhandle tj, const Picture& rgba, int quality) {
  // A null pointer lets libjpeg-turbo allocate the output itself, which is why the buffer goes
  // back through tjFree after the copy.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgba.data.data(), static_cast<int>(rgba.width), 0, static_cast<int>(rgba.height),
              TJPF_RGBA, &jpeg, &size, TJSAMP_420, quality, 0);
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

double psnr(tjhandle tj, const Bytes& jpeg, const Picture& rgba) {
  // The buffer is sized from rgba, not from the JPEG header, so the file must have been encoded
  // from this same picture.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(rgba.width) * rgba.height * 3);
  tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), static_cast<int>(rgba.width), 0,
                static_cast<int>(rgba.height), TJPF_RGB, 0);
  double sum = 0;
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(rgb[i * 3 + c]) - rgba.data[i * 4 + c];
      sum += d * d;
    }
  }
  const double mse = sum / static_cast<double>(rgb.size());
  // The floor on mse keeps an exact match finite, at about 138 dB.
  return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// Running sums for one writer at one quality. psnr is a sum of decibel values too, and becomes a
// mean only when the table divides it by files.
struct Totals {
  double bytes = 0, seconds = 0, psnr = 0;
  int files = 0;
};

// Adds the fastest run to seconds instead of overwriting it, so one total can collect many crops.
// The bytes returned come from the last run. runs must be at least 1, or the 1e9 starting value
// would be added.
template <typename Encode>
Bytes timed(Encode encode, int runs, double& seconds) {
  Bytes out;
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    out = encode();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  seconds += best;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      photos.emplace_back(argv[i]);
    }
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: jpeg_encode_bench [--runs N] photo.jpg...\n");
    return 2;
  }
  const int qualities[] = {80, 85, 90, 95};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1000, 1000}, {800, 1000}};
  // Indexed in step with qualities.
  Totals before[4], after[4];
  // Both handles are created once and reused, which keeps their setup out of the timings; the same
  // decoder scores both writers.
  tjhandle tj_encode = tjInitCompress();
  tjhandle tj_decode = tjInitDecompress();
  for (const std::string& path : photos) {
    const SourceImage source = load_source(path);
    const auto* still = std::get_if<StillSource>(&source);
    if (still == nullptr) {
      std::fprintf(stderr, "%s: not a still photo\n", path.c_str());
      return 1;
    }
    for (const auto& [w, h] : sizes) {
      const double ratio = static_cast<double>(w) / h;
      const double pw = still->picture.width, ph = still->picture.height;
      // The largest centred crop of the wanted shape: for a 4000 x 3000 photo at ratio 0.8, cw is
      // min(4000, 2400) = 2400 and ch is 3000, placed at (800, 0).
      const double cw = std::min(pw, ph * ratio), ch = cw / ratio;
      const CropRect crop{(pw - cw) / 2, (ph - ch) / 2, cw, ch};
      const Picture rgba = to_rgba8(render_thumbnail(still->picture, crop, w, h, {}, {}, {}));
      // Built once per crop and shared by the four qualities, outside the timed lambda, so the new
      // writer's times cover the encode calls alone.
      JpegEncoder encoder(rgba);
      for (int q = 0; q < 4; ++q) {
        const Bytes old_file = timed([&] { return encode_before(tj_encode, rgba, qualities[q]); },
                                     runs, before[q].seconds);
        const Bytes new_file = timed([&] { return *encoder.encode(qualities[q]); }, runs,
                                     after[q].seconds);
        before[q].bytes += old_file.size();
        after[q].bytes += new_file.size();
        before[q].psnr += psnr(tj_decode, old_file, rgba);
        after[q].psnr += psnr(tj_decode, new_file, rgba);
        ++before[q].files;
        ++after[q].files;
      }
    }
  }
  std::printf("%-8s %12s %12s %8s %10s %10s %8s %9s %9s\n", "quality", "before KB", "after KB",
              "size", "before ms", "after ms", "time", "before dB", "after dB");
  for (int q = 0; q < 4; ++q) {
    const Totals& b = before[q];
    const Totals& a = after[q];
    // The percentages are changes against the old writer: 90 KB after 100 KB prints as -10.0%. A
    // KB is 1000 bytes here.
    std::printf("%-8d %12.0f %12.0f %+7.1f%% %10.1f %10.1f %+7.1f%% %9.2f %9.2f\n", qualities[q],
                b.bytes / 1000, a.bytes / 1000, 100 * (a.bytes / b.bytes - 1), 1000 * b.seconds,
                1000 * a.seconds, 100 * (a.seconds / b.seconds - 1), b.psnr / b.files,
                a.psnr / a.files);
  }
  // Each crop is encoded at all four qualities, so the first entry's count holds for the others: 3
  // photos in 2 sizes give 6 crops.
  std::printf("(%d crops; times are the sum of the best of %d runs per encode)\n",
              before[0].files, runs);
  tjDestroy(tj_encode);
  tjDestroy(tj_decode);
  return 0;
}
