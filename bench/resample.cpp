// Side-by-side timing of one photo through our Lanczos-3 shrink and our PNG
// write, against libvips doing the same work on the same pixels.
//
//   bench_resample photo.jpg [runs]
//
// The photo is decoded once with libturbojpeg; every timed step starts from
// those pixels in memory and ends with the result in memory, apart from the
// two PNG file writers.
#include "imaging/geometry/resample.h"

#include <spng.h>
#include <turbojpeg.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/geometry/render.h"
#include "imaging/codecs/still_writer.h"

using namespace quillo::imaging;

namespace {

// Times our code and the libraries on the same in-memory pixels, then prints medians, best runs
// and ratios. main decodes one photo, takes its centred square and shrinks it to kSide by kSide
// through resample, vips_shrink and render_thumbnail; that last thumbnail is the input to all the
// PNG steps, so it must be rendered before them. measure does the timing, and fail ends the
// process at a library error. The libvips thread count is global state, so the order of the
// vips_concurrency_set calls decides what each libvips figure means.
constexpr std::uint32_t kSide = 1000;

// Wall time, and the CPU time of the whole process (every libvips worker
// included), which stays meaningful on a machine busy with other work.
struct Timing {
  double median_ms = 0, min_ms = 0, cpu_median_ms = 0, cpu_min_ms = 0;
};

// Four workers busy for 10 ms read as about 40 ms here, so CPU time can exceed wall time.
double cpu_now_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Calls work runs + 1 times, the first one untimed. runs must be at least 1, since the median and
// minimum are read from the vectors without an empty check; main clamps it.
Timing measure(int runs, const std::function<void()>& work) {
  work();  // warm caches and allocators
  std::vector<double> ms, cpu;
  for (int i = 0; i < runs; ++i) {
    // The CPU clock is read outside the two wall clock readings, so its own cost stays out of the
    // wall time.
    const double c0 = cpu_now_ms();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(cpu_now_ms() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // Wall and CPU times are sorted separately, so the two medians may come from different runs.
  // With 15 runs the median is index 7, the eighth value.
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], ms.front(), cpu[cpu.size() / 2], cpu.front()};
}

// Because this never returns, callers can go on to use a result without an else branch. std::exit
// does not unwind the stack, so handles open in the caller are left to the end of the process.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_resample: %s\n", what.c_str());
  std::exit(1);
}

Picture decode_jpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &space) != 0)
    fail(std::string("not a JPEG: ") + tjGetErrorStr2(tj));
  Picture p{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, SampleType::U8, {}};
  // The decode below passes a pitch of 0, meaning packed rows of w * 3 bytes, and the buffer has
  // to match that.
  p.data.resize(p.row_bytes() * p.height);
  if (tjDecompress2(tj, bytes.data(), bytes.size(), p.data.data(), w, 0, h, TJPF_RGB, 0) != 0)
    fail(std::string("JPEG decode failed: ") + tjGetErrorStr2(tj));
  tjDestroy(tj);
  return p;
}

// Encodes to memory and returns only the length of the PNG.
std::size_t spng_write(const Picture& rgba, int filters) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  // The same level as the "compression" 1 given to libvips, so the two writers are compared at one
  // setting.
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
  spng_ihdr ihdr{};
  ihdr.width = rgba.width;
  ihdr.height = rgba.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  // SPNG_FMT_PNG says the input already has the layout declared in the header, so rgba must have
  // four 8-bit channels. The finalize flag also writes the closing chunk.
  if (int e = spng_encode_image(ctx, rgba.data.data(), rgba.data.size(), SPNG_FMT_PNG,
                                SPNG_ENCODE_FINALIZE))
    fail(std::string("spng: ") + spng_strerror(e));
  std::size_t size = 0;
  int err = 0;
  void* png = spng_get_png_buffer(ctx, &size, &err);
  // Fetching the buffer hands its ownership to the caller, so freeing the context would not
  // release it.
  std::free(png);
  spng_ctx_free(ctx);
  return size;
}

// Wraps the pixels without copying them: p must outlive the returned image, and the caller has to
// unref it.
VipsImage* vips_view(const Picture& p) {
  VipsImage* img = vips_image_new_from_memory(p.data.data(), p.data.size(), p.width, p.height,
                                              p.channels, VIPS_FORMAT_UCHAR);
  if (!img) fail(std::string("vips: ") + vips_error_buffer());
  return img;
}

// Crop and Lanczos-3 resize, pulled into memory so the lazy pipeline runs.
std::vector<unsigned char> vips_shrink(const Picture& photo, PixelRect area) {
  VipsImage* in = vips_view(photo);
  VipsImage* cut = nullptr;
  VipsImage* out = nullptr;
  // The single scale applies to both axes and is worked out from the width alone, so area should
  // be square. A side of 4000 gives 0.25.
  if (vips_crop(in, &cut, area.x, area.y, area.w, area.h, nullptr) ||
      vips_resize(cut, &out, static_cast<double>(kSide) / area.w, "kernel", VIPS_KERNEL_LANCZOS3,
                  nullptr))
    fail(std::string("vips: ") + vips_error_buffer());
  std::size_t len = 0;
  auto* mem = static_cast<unsigned char*>(vips_image_write_to_memory(out, &len));
  std::vector<unsigned char> pixels(mem, mem + len);
  // libvips allocated this block with GLib, so it goes back through g_free; the copy made above is
  // part of the timed work.
  g_free(mem);
  g_object_unref(out);
  g_object_unref(cut);
  g_object_unref(in);
  return pixels;
}

std::size_t vips_png(const Picture& rgba) {
  VipsImage* in = vips_view(rgba);
  void* buf = nullptr;
  std::size_t len = 0;
  if (vips_pngsave_buffer(in, &buf, &len, "compression", 1, nullptr))
    fail(std::string("vips: ") + vips_error_buffer());
  g_free(buf);
  g_object_unref(in);
  return len;
}

void row(const char* what, Timing t) {
  std::printf("  %-46s wall %8.2f ms (best %7.2f)   cpu %8.2f ms (best %7.2f)\n", what, t.median_ms,
              t.min_ms, t.cpu_median_ms, t.cpu_min_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: bench_resample photo.jpg [runs]");
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  if (VIPS_INIT(argv[0])) fail("vips_init failed");
  vips_cache_set_max(0);  // every run must really work
  // Read before the count is first set to 1, so that the multi-threaded runs can restore it.
  const int threads = std::max(1, vips_concurrency_get());

  const Picture photo = decode_jpeg(argv[1]);
  const std::uint32_t side = std::min(photo.width, photo.height);
  // For a 6000 x 4000 photo this is a 4000-pixel square at (1000, 0). An odd remainder is rounded
  // down, since the fields are whole pixels.
  const PixelRect area{(photo.width - side) / 2, (photo.height - side) / 2, side, side};
  std::printf("%s: %u x %u, centre %u x %u -> %u x %u, %d runs\n", argv[1], photo.width,
              photo.height, side, side, kSide, kSide, runs);

  Picture ours;
  const Timing t_ours = measure(runs, [&] {
    ours = resample(photo, area, kSide, kSide, PixelRect{0, 0, kSide, kSide});
  });
  std::vector<unsigned char> theirs;
  std::size_t theirs_alpha_size = 0;
  vips_concurrency_set(1);
  const Timing t_vips1 = measure(runs, [&] { theirs = vips_shrink(photo, area); });
  vips_concurrency_set(threads);
  // Overwrites the single-threaded result, so the pixel comparison further down uses this output.
  const Timing t_vipsn = measure(runs, [&] { theirs = vips_shrink(photo, area); });

  // The same photo with an alpha channel, as a cut-out product PNG would
  // have: our resampler premultiplies, vips_resize does not.
  Picture with_alpha{photo.width, photo.height, 4, SampleType::U8, {}};
  with_alpha.data.resize(with_alpha.row_bytes() * with_alpha.height);
  for (std::size_t i = 0, n = std::size_t{photo.width} * photo.height; i < n; ++i) {
    std::memcpy(&with_alpha.data[i * 4], &photo.data[i * 3], 3);
    // Alpha rises from left to right and repeats on each row: 0 in the first column and, in a
    // photo 4000 wide, 3999 * 255 / 4000 = 254 in the last.
    with_alpha.data[i * 4 + 3] = static_cast<std::uint8_t>((i % photo.width) * 255 / photo.width);
  }
  Picture ours_alpha;
  const Timing t_ours_a = measure(runs, [&] {
    ours_alpha = resample(with_alpha, area, kSide, kSide, PixelRect{0, 0, kSide, kSide});
  });
  vips_concurrency_set(1);
  // Only the size is kept, so theirs still holds the RGB pixels for the comparison with ours.
  const Timing t_vips_a =
      measure(runs, [&] { theirs_alpha_size = vips_shrink(with_alpha, area).size(); });
  vips_concurrency_set(threads);

  // The same square as area, in the fractional coordinates render_thumbnail takes.
  const CropRect crop{static_cast<double>(area.x), static_cast<double>(area.y),
                      static_cast<double>(side), static_cast<double>(side)};
  Picture thumb;
  const Timing t_render =
      measure(runs, [&] { thumb = render_thumbnail(photo, crop, kSide, kSide, Rgba{}, {}, {}); });

  double diff = 0;
  unsigned worst = 0;
  // Buffers can be compared index by index only when their lengths agree; otherwise diff and worst
  // stay at 0.
  if (theirs.size() == ours.data.size()) {
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      const unsigned d = static_cast<unsigned>(std::abs(int{theirs[i]} - int{ours.data[i]}));
      diff += d;
      worst = std::max(worst, d);
    }
    diff /= static_cast<double>(theirs.size());
  }

  std::size_t ours_png = 0, vips_png_size = 0;
  std::size_t unfiltered_png = 0;
  // The full filter choice lets libspng pick a filter row by row, which costs time but can make
  // the data compress better; the run after it measures the same write without filtering.
  const Timing t_spng =
      measure(runs, [&] { ours_png = spng_write(thumb, SPNG_FILTER_CHOICE_ALL); });
  const Timing t_spng0 =
      measure(runs, [&] { unfiltered_png = spng_write(thumb, SPNG_DISABLE_FILTERING); });
  // The count is not raised again, so the libvips file writes further down run with this setting
  // too.
  vips_concurrency_set(1);
  const Timing t_vpng = measure(runs, [&] { vips_png_size = vips_png(thumb); });

  std::printf("Lanczos-3 shrink (RGB 8-bit)\n");
  row("ours, one thread", t_ours);
  row("libvips vips_resize, one thread", t_vips1);
  std::string label = "libvips vips_resize, " + std::to_string(threads) + " threads";
  row(label.c_str(), t_vipsn);
  row("ours, whole render_thumbnail (to RGBA)", t_render);
  // Above 1 means ours is faster: 30 ms against 10 ms prints as 3.00.
  std::printf("  ratio libvips / ours, one thread each: wall %.2f, cpu %.2f\n",
              t_vips1.median_ms / t_ours.median_ms, t_vips1.cpu_median_ms / t_ours.cpu_median_ms);
  std::printf("  ratio libvips (%d threads) / ours (one): wall %.2f\n", threads,
              t_vipsn.median_ms / t_ours.median_ms);
  row("ours, RGBA source, one thread", t_ours_a);
  row("libvips vips_resize, RGBA source, one thread", t_vips_a);
  std::printf("  ratio libvips / ours, RGBA: wall %.2f, cpu %.2f\n",
              t_vips_a.median_ms / t_ours_a.median_ms,
              t_vips_a.cpu_median_ms / t_ours_a.cpu_median_ms);
  std::printf("  pixels: mean difference %.3f levels, largest %u\n", diff, worst);

  // The program's own writer, to a file, against libvips' file writer.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "quillo-bench-resample";
  std::filesystem::create_directories(dir);
  const std::filesystem::path ours_file = dir / "ours.png";
  const std::string vips_file = (dir / "vips.png").string();
  // Each run writes to the same path, so only the last file is left to be measured for size.
  const Timing t_save = measure(runs, [&] {
    if (auto r = save_still(thumb, ours_file, "png", 0); !r) fail(r.error());
  });
  const Timing t_vsave = measure(runs, [&] {
    VipsImage* in = vips_view(thumb);
    if (vips_pngsave(in, vips_file.c_str(), "compression", 1, nullptr))
      fail(std::string("vips: ") + vips_error_buffer());
    g_object_unref(in);
  });
  // Both sizes must be read before the directory is removed.
  const auto ours_file_size = std::filesystem::file_size(ours_file);
  const auto vips_file_size = std::filesystem::file_size(vips_file);
  std::filesystem::remove_all(dir);

  std::printf("PNG write, %u x %u RGBA, fast level\n", kSide, kSide);
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // throughout the call.
  row(("save_still to a file (" + std::to_string(ours_file_size) + " bytes)").c_str(), t_save);
  row(("libvips pngsave to a file (" + std::to_string(vips_file_size) + " bytes)").c_str(),
      t_vsave);
  std::printf("  ratio libvips / save_still: wall %.2f, cpu %.2f\n",
              t_vsave.median_ms / t_save.median_ms, t_vsave.cpu_median_ms / t_save.cpu_median_ms);
  std::printf("  in memory, libspng directly:\n");
  row(("libspng level 1, adaptive filter (" + std::to_string(ours_png) + " bytes)").c_str(),
      t_spng);
  row(("libspng level 1, no filter (" + std::to_string(unfiltered_png) + " bytes)").c_str(),
      t_spng0);
  row(("libvips pngsave compression 1 (" + std::to_string(vips_png_size) + " bytes)").c_str(),
      t_vpng);
  std::printf("  ratio libvips / libspng: wall %.2f, cpu %.2f\n",
              t_vpng.median_ms / t_spng.median_ms, t_vpng.cpu_median_ms / t_spng.cpu_median_ms);

  // Comes last, once the images made in the helpers and lambdas have been unreferenced.
  vips_shutdown();
  return 0;
}
