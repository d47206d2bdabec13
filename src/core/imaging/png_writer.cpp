/*
 * Writes a picture to disk as an 8-bit PNG through libspng. Pictures already in 8-bit samples are
 * encoded straight from their own buffer, others from an RGBA copy. Encoder errors come back as
 * libspng's text and file errors as the system's, and success is reported only once the file has
 * closed without error.
 */
#include "imaging/png_writer.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "imaging/pixel_convert.h"

namespace quillo::imaging {

namespace {

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// zlib's fastest level: thumbnails are written often and read once.
constexpr int kFastLevel = 1;

std::uint8_t colour_type(std::uint8_t channels) {
  switch (channels) {
    case 1:
      return SPNG_COLOR_TYPE_GRAYSCALE;
    case 2:
      return SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    case 3:
      return SPNG_COLOR_TYPE_TRUECOLOR;
    default:
      return SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  }
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::expected<void, std::string> write_png_file(const Picture& picture,
                                                const std::filesystem::path& path) {
  const bool eight_bit = picture.sample == SampleType::U8 && picture.channels >= 1 &&
                         picture.channels <= 4;
  const Picture converted = eight_bit ? Picture{} : to_rgba8(picture);
  const Picture& source = eight_bit ? picture : converted;

  // Declared before ctx so that on an early return the encoder, which holds this FILE pointer, is
  // destroyed first. An error after this point leaves the file in place, so write_first_frame
  // passes a partial path, not the final one.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return std::unexpected(system_text(errno));
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return std::unexpected(std::string("out of memory"));
  spng_ihdr ihdr{};
  ihdr.width = source.width;
  ihdr.height = source.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type(source.channels);
  // Each step runs only if those before it succeeded, so err keeps the first failure.
  int err = spng_set_png_file(ctx.get(), file.get());
  if (err == 0) err = spng_set_ihdr(ctx.get(), &ihdr);
  if (err == 0) err = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kFastLevel);
  if (err == 0) err = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  if (err == 0) {
    err = spng_encode_image(ctx.get(), source.data.data(), source.data.size(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE);
  }
  if (err != 0) return std::unexpected(std::string(spng_strerror(err)));
  // The encoder must let go of the file before it is closed below.
  ctx.reset();
  // A full disk shows up only when the buffered tail is flushed.
  std::FILE* raw = file.release();
  // An earlier failed write leaves this flag set even if fclose then succeeds. By now errno may
  // belong to another call, so a plain EIO is reported.
  if (std::ferror(raw) != 0) {
    std::fclose(raw);
    return std::unexpected(system_text(EIO));
  }
  if (std::fclose(raw) != 0) return std::unexpected(system_text(errno));
  return {};
}

}  // namespace quillo::imaging
