#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace quillo::imaging {

// The JPEG quality handed to the encoder for a channel's quality byte: 0
// encodes at 1, anything from 100 up at 100.
int jpeg_quality(std::uint8_t quality);

// Baseline JPEG of one picture, at as many qualities as asked: the picture
// is flattened onto white once (JPEG has no alpha; opaque pixels stay
// exact), then each encode reuses it.
class JpegEncoder {
 public:
  explicit JpegEncoder(const Picture& picture);
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // quality: 1 to 100, as the encoder takes it. The error is the encoder's
  // own text.
  std::expected<std::vector<std::uint8_t>, std::string> encode(int quality);

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgb_;
  void* handle_;
};

}  // namespace quillo::imaging
