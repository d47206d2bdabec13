#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

std::string vp8_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return kMemoryLimitText;
    case VP8_STATUS_INVALID_PARAM:
      return "invalid WebP parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP data is truncated";
    default:
      return "WebP decoding failed";
  }
}

struct AnimDeleter {
  void operator()(WebPAnimDecoder* dec) const { WebPAnimDecoderDelete(dec); }
};

// An animation's first frame, composed on its canvas the way a viewer shows it.
Decoded first_animation_frame(std::span<const std::uint8_t> bytes) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(std::string("WebP version"));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // The demuxer validates the container; check the canvas it reports before
  // the animation decoder allocates two canvases of that size.
  {
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return std::unexpected(std::string("invalid WebP container"));
    const std::uint32_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
    if (!fits_memory(w, h, 8)) return std::unexpected(std::string(kMemoryLimitText));
  }
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &options));
  if (!dec) return std::unexpected(std::string("invalid WebP animation"));
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) {
    return std::unexpected(std::string("invalid WebP animation"));
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp)) {
    return std::unexpected(std::string("WebP frame could not be decoded"));
  }
  Picture picture = make_rgba(info.canvas_width, info.canvas_height);
  std::memcpy(picture.data.data(), frame, picture.data.size());
  return picture;
}

}  // namespace

Decoded decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(vp8_text(status));
  if (features.has_animation) return first_animation_frame(bytes);
  if (features.width <= 0 || features.height <= 0) {
    return std::unexpected(std::string(kSizeLimitText));
  }
  const std::uint8_t channels = features.has_alpha ? 4 : 3;
  if (!fits_memory(static_cast<std::uint64_t>(features.width),
                   static_cast<std::uint64_t>(features.height), channels)) {
    return std::unexpected(std::string(kMemoryLimitText));
  }
  Picture picture{static_cast<std::uint32_t>(features.width),
                  static_cast<std::uint32_t>(features.height),
                  channels,
                  SampleType::U8,
                  {}};
  picture.data.resize(picture.row_bytes() * picture.height);
  const int stride = static_cast<int>(picture.row_bytes());
  const std::uint8_t* out =
      channels == 4 ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), picture.data.data(),
                                         picture.data.size(), stride)
                    : WebPDecodeRGBInto(bytes.data(), bytes.size(), picture.data.data(),
                                        picture.data.size(), stride);
  if (out == nullptr) return std::unexpected(std::string("WebP bitstream error"));
  return picture;
}

bool is_webp(std::span<const std::uint8_t> bytes) {
  return starts_with(bytes, "RIFF", 4) && starts_with(bytes, "WEBP", 4, 8);
}

std::uint64_t webp_decoded_bound(const FileHead& head) {
  int width = 0, height = 0;
  if (WebPGetInfo(head.bytes.data(), head.bytes.size(), &width, &height) == 0) return kMemoryLimit;
  return pixels_bound(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4);
}

}  // namespace quillo::imaging::codec
