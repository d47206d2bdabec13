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
// exact), then each encode reuses it. Huffman tables are fitted to each
// file and the DCT is the accurate one, so a byte budget buys the highest
// quality it can.
class JpegEncoder {
 public:
  explicit JpegEncoder(const Picture& picture);

  // quality: 1 to 100, as the encoder takes it; colour at the resolution
  // jpeg_full_chroma gives it unless told. The error is the encoder's own
  // text.
  std::expected<std::vector<std::uint8_t>, std::string> encode(int quality);
  std::expected<std::vector<std::uint8_t>, std::string> encode(int quality, bool full_chroma);

  // How close a file of this encoder comes to the picture, in dB of PSNR
  // over the three colour channels; 0 for a file that does not decode.
  double psnr(const std::vector<std::uint8_t>& jpeg) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> rgb_;
};

// Whether a JPEG at this quality keeps colour at full resolution (4:4:4)
// rather than halving it both ways (4:2:0).
bool jpeg_full_chroma(int quality);

}  // namespace quillo::imaging
