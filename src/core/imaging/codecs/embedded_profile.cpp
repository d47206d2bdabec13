// Finding the ICC profile a JPEG, PNG or WebP file carries. A damaged or
// incomplete profile counts as none: the picture is then shown as sRGB,
// as it was before profiles were read at all.
#include <spng.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/codecs/codecs.h"

namespace quillo::imaging::codec {

namespace {

constexpr char kJpegIccTag[] = "ICC_PROFILE";  // with its NUL: 12 bytes
constexpr std::size_t kJpegIccHeader = sizeof kJpegIccTag + 2;  // tag, sequence, count

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

}  // namespace

// A profile larger than one segment is split over several APP2 segments,
// each numbered 1..count; they may come in any order.
IccProfile jpeg_icc_profile(std::span<const std::uint8_t> b) {
  std::vector<std::span<const std::uint8_t>> parts;
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const std::uint8_t marker = b[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // pixels begin: no profile after
    const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
    if (length < 2 || i + 2 + length > b.size()) break;
    const auto segment = b.subspan(i + 4, length - 2);
    if (marker == 0xE2 && segment.size() > kJpegIccHeader &&
        std::memcmp(segment.data(), kJpegIccTag, sizeof kJpegIccTag) == 0) {
      const std::size_t sequence = segment[sizeof kJpegIccTag];
      const std::size_t count = segment[sizeof kJpegIccTag + 1];
      if (count == 0 || sequence == 0 || sequence > count) return {};
      if (parts.empty()) parts.resize(count);
      if (parts.size() != count || !parts[sequence - 1].empty()) return {};
      parts[sequence - 1] = segment.subspan(kJpegIccHeader);
    }
    i += 2 + length;
  }
  IccProfile profile;
  for (const auto& part : parts) {
    if (part.empty()) return {};
    profile.insert(profile.end(), part.begin(), part.end());
  }
  return profile;
}

IccProfile png_icc_profile(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(0));
  if (!ctx) return {};
  // The same bounds as the decoder, so a profile cannot hoard memory.
  spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return {};
  spng_iccp iccp{};
  if (spng_get_iccp(ctx.get(), &iccp) != 0 || iccp.profile == nullptr) return {};
  const auto* data = reinterpret_cast<const std::uint8_t*>(iccp.profile);
  return IccProfile(data, data + iccp.profile_len);
}

IccProfile webp_icc_profile(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux || (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0) return {};
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) return {};
  IccProfile profile(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return profile;
}

}  // namespace quillo::imaging::codec
