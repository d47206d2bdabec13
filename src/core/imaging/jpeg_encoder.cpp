/*
 * Turns a picture into JPEG bytes in memory. The constructor converts it to RGBA, blends that into
 * a packed RGB buffer and opens a TurboJPEG handle. Each encode reads the same buffer, so trying
 * another quality repeats only the compression.
 */
#include "imaging/jpeg_encoder.h"

#include <turbojpeg.h>

#include "imaging/pixel_convert.h"

namespace quillo::imaging {

namespace {

std::vector<std::uint8_t> flatten_on_white(const Picture& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  const std::uint8_t* s = rgba.data.data();
  for (std::size_t i = 0; i < pixels; ++i, s += 4) {
    const unsigned a = s[3];
    for (int c = 0; c < 3; ++c) {
      // Alpha 255 gives back s[c] exactly and alpha 0 gives 255. In between the division
      // truncates: black at alpha 128 becomes 127 * 255 / 255 = 127.
      rgb[i * 3 + c] = static_cast<std::uint8_t>((s[c] * a + (255 - a) * 255) / 255);
    }
  }
  return rgb;
}

}  // namespace

int jpeg_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return quality >= 100 ? 100 : quality;
}

JpegEncoder::JpegEncoder(const Picture& picture)
    : width_(picture.width),
      height_(picture.height),
      rgb_(flatten_on_white(to_rgba8(picture))),
      handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle_ != nullptr) tjDestroy(handle_);
}

std::expected<std::vector<std::uint8_t>, std::string> JpegEncoder::encode(int quality) {
  if (handle_ == nullptr) return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  const int rc = tjCompress2(handle_, rgb_.data(), static_cast<int>(width_), 0,
                             static_cast<int>(height_), TJPF_RGB, &jpeg, &jpeg_size, TJSAMP_420,
                             quality, 0);
  // Owned before rc is checked, so a buffer the library allocated is freed on the error path too.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
  if (rc != 0) return std::unexpected(std::string(tjGetErrorStr2(handle_)));
  return std::vector<std::uint8_t>(jpeg, jpeg + jpeg_size);
}

}  // namespace quillo::imaging
