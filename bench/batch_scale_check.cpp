// How far the reduced-scale JPEG decode moves the export's pixels: for each
// photo and built-in channel, the centred crop rendered from a full decode
// and from the reduced one, compared sample by sample. Also times both.
//   batch_scale_check [--margin M] PHOTO.jpg...
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/render.h"
#include "imaging/source.h"
#include "thumbs/export_job.h"
#include "thumbs/reduced_jpeg.h"

using namespace quillo;
using Clock = std::chrono::steady_clock;

// Every photo passes through one loop in main: a full decode, a reduced decode, then the same
// centred crop rendered from both for each channel. The full decode comes first because its
// dimensions place the crop for both renders. Differences go into the printed row and into the run
// totals behind the closing summary. A photo that fails the full decode, or gets no reduced
// picture, adds nothing to the sample totals, though the time spent on it still counts.
static double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int main(int argc, char** argv) {
  double margin = thumbs::kReductionMargin;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A --margin with nothing after it falls through to the else branch and is taken as a photo
    // path.
    if (arg == "--margin" && i + 1 < argc) {
      margin = std::atof(argv[++i]);
    } else {
      photos.push_back(arg);
    }
  }
  const std::vector<thumbs::ChannelSpec> channels = {{"a", 1000, 1000, "png", 100},
                                                     {"b", 800, 1000, "png", 100}};
  double full_time = 0, reduced_time = 0, total_sum = 0, total_samples = 0, total_beyond = 0;
  int worst = 0;
  std::printf("%-40s %8s %8s %10s %12s %6s\n", "photo", "divisor", "channel", "mean diff",
              "share > 2", "max");
  for (const std::string& photo : photos) {
    thumbs::ExportItem item{photo, {}, {}, {}};
    auto start = Clock::now();
    auto full = imaging::decode_still(photo);
    full_time += seconds_since(start);
    if (!full) {
      std::printf("%s: %s\n", photo.c_str(), full.error().c_str());
      continue;
    }
    start = Clock::now();
    auto reduced = thumbs::load_reduced_jpeg(photo, item, channels, margin);
    reduced_time += seconds_since(start);
    // No reduced picture is not an error here: the row says "full" and the photo is left out of
    // the comparison.
    if (!reduced) {
      std::printf("%-40s %8s\n", photo.substr(photo.rfind('/') + 1).c_str(), "full");
      continue;
    }
    const double factor = 1.0 / reduced->divisor;
    for (const auto& channel : channels) {
      const auto crop = thumbs::fit_crop(channel.width, channel.height, full->width, full->height);
      const auto a = imaging::render_thumbnail(*full, crop, channel.width, channel.height, {}, {}, {});
      // The crop is measured in full-size pixels, so it shrinks with the picture: at divisor 4 an
      // x of 1002 becomes 250.5, and the fraction is kept. The output size stays the same, so a
      // and b line up index by index.
      const imaging::CropRect scaled{crop.x * factor, crop.y * factor, crop.w * factor, crop.h * factor};
      const auto b = imaging::render_thumbnail(reduced->picture, scaled, channel.width, channel.height,
                                               {}, {}, {});
      double sum = 0;
      std::size_t beyond = 0;
      int max = 0;
      for (std::size_t i = 0; i < a.data.size(); ++i) {
        const int d = std::abs(int{a.data[i]} - int{b.data[i]});
        sum += d;
        // The comparison adds 1 or 0, so a difference of exactly 2 is not counted.
        beyond += d > 2;
        max = std::max(max, d);
      }
      total_sum += sum;
      total_samples += static_cast<double>(a.data.size());
      total_beyond += static_cast<double>(beyond);
      worst = std::max(worst, max);
      std::printf("%-40s %8u %8s %10.3f %11.3f%% %6d\n", photo.substr(photo.rfind('/') + 1).c_str(),
                  reduced->divisor, channel.name.c_str(), sum / static_cast<double>(a.data.size()),
                  100.0 * static_cast<double>(beyond) / static_cast<double>(a.data.size()), max);
    }
  }
  // Without a compared sample there is nothing to divide by, so only the decode times are printed.
  if (total_samples > 0) {
    std::printf("\nmargin %.2f: mean difference %.3f levels, %.3f%% of samples beyond 2 levels, "
                "largest %d\n",
                margin, total_sum / total_samples, 100.0 * total_beyond / total_samples, worst);
  }
  std::printf("decode time: full %.2f s, reduced %.2f s\n", full_time, reduced_time);
  return 0;
}
