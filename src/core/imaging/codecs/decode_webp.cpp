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
      return kOutOfMemoryText;
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return kTruncatedText;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return kUnsupportedText;
    // Handed the whole file, a decode waits for more only when its bits
    // make no sense.
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
      return kDamagedText;
    default:
      return kUnreadableText;
  }
}

struct AnimDeleter {
  void operator()(WebPAnimDecoder* dec) const { WebPAnimDecoderDelete(dec); }
};

// An animation's first frame, composed on its canvas the way a viewer shows it.
Decoded first_animation_frame(std::span<const std::uint8_t> bytes) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::unexpected(std::string(kUnreadableText));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // The demuxer validates the container; check the canvas it reports before
  // the animation decoder allocates two canvases of that size. Read as
  // possibly partial, it also tells a file cut short from a damaged one.
  {
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    if (state != WEBP_DEMUX_DONE) {
      WebPDemuxDelete(demux);
      return std::unexpected(
          std::string(state == WEBP_DEMUX_PARSE_ERROR ? kDamagedText : kTruncatedText));
    }
    const std::uint32_t w = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t h = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
    if (!fits_memory(w, h, 8)) return std::unexpected(std::string(kMemoryLimitText));
  }
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &options));
  if (!dec) return std::unexpected(std::string(kDamagedText));
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) {
    return std::unexpected(std::string(kDamagedText));
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp)) {
    return std::unexpected(std::string(kDamagedText));
  }
  Picture picture = make_rgba(info.canvas_width, info.canvas_height);
  std::memcpy(picture.data.data(), frame, picture.data.size());
  return picture;
}

}  // namespace

Decoded decode_webp(std::span<const std::uint8_t> bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(std::string(kUnreadableText));
  const WebPBitstreamFeatures& features = config.input;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return std::unexpected(vp8_text(status));
  if (features.has_animation) return first_animation_frame(bytes);
  if (features.width <= 0 || features.height <= 0) {
    return std::unexpected(std::string(kDamagedText));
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
  // Decoded straight into the picture; the status tells a file cut short
  // from a damaged one.
  config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.data.data();
  config.output.u.RGBA.stride = static_cast<int>(picture.row_bytes());
  config.output.u.RGBA.size = picture.data.size();
  const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of the picture's
  if (decoded != VP8_STATUS_OK) return std::unexpected(vp8_text(decoded));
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
