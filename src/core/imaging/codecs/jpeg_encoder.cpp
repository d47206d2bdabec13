#include "imaging/codecs/jpeg_encoder.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>

#include "imaging/codecs/failure_text.h"
#include "imaging/color/pixel_convert.h"

namespace quillo::imaging {

namespace {

std::vector<std::uint8_t> flatten_on_white(const Picture& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  const std::uint8_t* s = rgba.data.data();
  for (std::size_t i = 0; i < pixels; ++i, s += 4) {
    const unsigned a = s[3];
    for (int c = 0; c < 3; ++c) {
      rgb[i * 3 + c] = static_cast<std::uint8_t>((s[c] * a + (255 - a) * 255) / 255);
    }
  }
  return rgb;
}

// The library reports a fatal error by calling error_exit, which must not
// return; it jumps back to the encode with the library's text kept.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_out(j_common_ptr info) {
  auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
  (*info->err->format_message)(info, trap->text);
  std::longjmp(trap->jump, 1);
}

// The file grows in one malloc'd block the caller frees, written or not;
// the library's own memory destination can leave its pointer dangling when
// an error cuts the encode short.
struct Sink {
  jpeg_destination_mgr pub;
  unsigned char* data;
  std::size_t capacity;
  std::size_t size;
};

void sink_start(j_compress_ptr info) {
  auto* sink = reinterpret_cast<Sink*>(info->dest);
  sink->pub.next_output_byte = sink->data;
  sink->pub.free_in_buffer = sink->capacity;
}

boolean sink_grow(j_compress_ptr info) {
  auto* sink = reinterpret_cast<Sink*>(info->dest);
  const std::size_t used = sink->capacity;
  auto* bigger = static_cast<unsigned char*>(std::realloc(sink->data, used * 2));
  if (bigger == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  sink->data = bigger;
  sink->capacity = used * 2;
  sink->pub.next_output_byte = bigger + used;
  sink->pub.free_in_buffer = sink->capacity - used;
  return TRUE;
}

void sink_end(j_compress_ptr info) {
  auto* sink = reinterpret_cast<Sink*>(info->dest);
  sink->size = sink->capacity - sink->pub.free_in_buffer;
}

// Only plain C objects live between setjmp and a jump back, so nothing is
// skipped that needed destroying. Returns false with trap.text set.
bool compress(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality,
              bool full_chroma, Sink& sink, ErrorTrap& trap) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = jump_out;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  sink.pub.init_destination = sink_start;
  sink.pub.empty_output_buffer = sink_grow;
  sink.pub.term_destination = sink_end;
  info.dest = &sink.pub;
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = TRUE;
  info.dct_method = JDCT_ISLOW;
  if (full_chroma) {
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(rgb + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

int jpeg_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return quality >= 100 ? 100 : quality;
}

// Halved colour shows first at the qualities sellers choose to look their
// best (coloured edges on text and product outlines), and there it also
// costs more fidelity per byte than a coarser quantiser would.
bool jpeg_full_chroma(int quality) { return quality >= 90; }

JpegEncoder::JpegEncoder(const Picture& picture)
    : width_(picture.width),
      height_(picture.height),
      rgb_(flatten_on_white(to_rgba8(picture))) {}

std::expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode(int quality) {
  return encode(quality, jpeg_full_chroma(quality));
}

std::expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode(int quality,
                                                                           bool full_chroma) {
  // A start a little over what a photo's file usually needs per pixel; the
  // block doubles from there when a file needs more.
  const std::size_t capacity = std::clamp<std::size_t>(
      static_cast<std::size_t>(width_) * height_ / 4, 65536, 16 << 20);
  Sink sink{{}, static_cast<unsigned char*>(std::malloc(capacity)), capacity, 0};
  std::unique_ptr<Sink, void (*)(Sink*)> owned(&sink, [](Sink* s) { std::free(s->data); });
  if (sink.data == nullptr) return std::unexpected(std::string(codec::kOutOfMemoryText));
  ErrorTrap trap{};
  if (!compress(rgb_.data(), width_, height_, quality, full_chroma, sink, trap)) {
    return std::unexpected(std::string(trap.text));
  }
  return std::vector<std::uint8_t>(sink.data, sink.data + sink.size);
}

double JpegEncoder::psnr(const std::vector<std::uint8_t>& jpeg) const {
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return 0;
  std::vector<std::uint8_t> back(rgb_.size());
  const bool decoded =
      tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), back.data(),
                    static_cast<int>(width_), 0, static_cast<int>(height_), TJPF_RGB, 0) == 0;
  tjDestroy(tj);
  if (!decoded) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < back.size(); ++i) {
    const double d = static_cast<double>(back[i]) - rgb_[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(back.size()) / sum);
}

}  // namespace quillo::imaging
