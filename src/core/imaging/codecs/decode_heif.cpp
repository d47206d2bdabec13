#include <libheif/heif.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/header_bytes.h"

namespace quillo::imaging::codec {

namespace {

struct ContextDeleter {
  void operator()(heif_context* ctx) const { heif_context_free(ctx); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

std::string heif_text(const heif_error& error) {
  if (error.subcode == heif_suberror_End_of_data) return kTruncatedText;
  const char* message = error.message != nullptr ? error.message : "";
  // The library's own limits, mostly on the picture's size; its text
  // names the limit.
  if (error.subcode == heif_suberror_Security_limit_exceeded) {
    return library_failure(message, kSizeLimitText);
  }
  if (error.code == heif_error_Memory_allocation_error) return kOutOfMemoryText;
  // A coding this build has no decoder for is not damage.
  if (error.code == heif_error_Unsupported_feature ||
      error.code == heif_error_Unsupported_filetype) {
    return library_failure(message, kUnsupportedText);
  }
  return library_failure(message);
}

// Colour given as coded numbers (usual in AVIF) rather than a profile.
// BT.709 primaries are sRGB's; HDR transfers (PQ, HLG) are left alone, as
// tone-mapping them is more than a change of primaries.
IccProfile nclx_profile(const heif_image_handle* handle) {
  heif_color_profile_nclx* raw = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  // A damaged profile comes back with an error and still allocated.
  const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
  if (error.code != heif_error_Ok || !nclx) return {};
  if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
      nclx->color_primaries == heif_color_primaries_unspecified) {
    return {};
  }
  ToneCurve curve;
  switch (nclx->transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
      curve = ToneCurve::Srgb;
      break;
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      curve = ToneCurve::Bt709;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      curve = ToneCurve::Gamma22;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      curve = ToneCurve::Gamma28;
      break;
    case heif_transfer_characteristic_linear:
      curve = ToneCurve::Linear;
      break;
    default:
      return {};
  }
  return rgb_profile({nclx->color_primary_red_x, nclx->color_primary_red_y,
                      nclx->color_primary_green_x, nclx->color_primary_green_y,
                      nclx->color_primary_blue_x, nclx->color_primary_blue_y,
                      nclx->color_primary_white_x, nclx->color_primary_white_y},
                     curve);
}

IccProfile colour_profile(const heif_image_handle* handle) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      IccProfile profile(heif_image_handle_get_raw_color_profile_size(handle));
      if (profile.empty() ||
          heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
        return {};
      }
      return profile;
    }
    case heif_color_profile_type_nclx:
      return nclx_profile(handle);
    default:
      return {};
  }
}

heif_chroma chroma_for(bool alpha, bool deep) {
  constexpr bool little = std::endian::native == std::endian::little;
  if (!deep) return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (alpha) {
    return little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE;
  }
  return little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE;
}

// 10- and 12-bit samples come at their own range; pictures hold 16-bit.
void widen_to_16_bits(Picture& picture, int bits) {
  if (bits >= 16 || bits <= 0) return;
  const std::uint32_t top = (1u << bits) - 1;
  auto* samples = reinterpret_cast<std::uint16_t*>(picture.data.data());
  const std::size_t count = picture.data.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t v = std::min<std::uint32_t>(samples[i], top);
    samples[i] = static_cast<std::uint16_t>((v * 65535u + top / 2) / top);
  }
}

}  // namespace

DecodedWithProfile decode_heif(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<heif_context, ContextDeleter> ctx(heif_context_alloc());
  if (!ctx) return std::unexpected(std::string(kOutOfMemoryText));
  heif_error error = heif_context_read_from_memory_without_copy(ctx.get(), bytes.data(),
                                                               bytes.size(), nullptr);
  if (error.code != heif_error_Ok) return std::unexpected(heif_text(error));
  heif_image_handle* raw_handle = nullptr;
  error = heif_context_get_primary_image_handle(ctx.get(), &raw_handle);
  if (error.code != heif_error_Ok) return std::unexpected(heif_text(error));
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);

  // The size after the file's own rotation and crop, known from the
  // header alone: refuse here, before the codec allocates a plane.
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0) return std::unexpected(std::string(kDamagedText));
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  const bool deep = bits > 8;
  const std::uint8_t channels = alpha ? 4 : 3;
  // The coded planes (up to three colour and one alpha) live beside the
  // converted picture while it is made.
  const std::uint64_t sample_bytes = deep ? 2 : 1;
  if (!fits_memory(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                   (channels + channels) * sample_bytes)) {
    return std::unexpected(std::string(kMemoryLimitText));
  }

  const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
      heif_decoding_options_alloc());
  if (!options) return std::unexpected(std::string(kOutOfMemoryText));
  options->convert_hdr_to_8bit = 0;
  heif_image* raw_image = nullptr;
  error = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                            chroma_for(alpha, deep), options.get());
  if (error.code != heif_error_Ok) return std::unexpected(heif_text(error));
  const std::unique_ptr<heif_image, ImageDeleter> image(raw_image);

  const int out_width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int out_height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || out_width != width || out_height != height) {
    return std::unexpected(std::string(kUnsupportedText));
  }
  Picture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                  channels, deep ? SampleType::U16 : SampleType::U8, {}};
  const std::size_t row = picture.row_bytes();
  if (stride < 0 || static_cast<std::size_t>(stride) < row) {
    return std::unexpected(std::string(kUnsupportedText));
  }
  picture.data.resize(row * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::memcpy(picture.data.data() + y * row, plane + static_cast<std::size_t>(y) * stride, row);
  }
  if (deep) widen_to_16_bits(picture, heif_image_get_bits_per_pixel_range(
                                          image.get(), heif_channel_interleaved));
  return ReducedPicture{std::move(picture), 1, colour_profile(handle.get())};
}

// An ISO media file whose file-type box names a still-image brand of
// HEIF (HEVC-coded HEIC, AV1-coded AVIF); video and camera raw files that
// share the container are not pictures we can read.
bool is_heif(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16 || !starts_with(bytes, "ftyp", 4, 4)) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                            "mif1", "mif2", "msf1", "avif", "avis"};
  const std::size_t box_end = std::min<std::size_t>(be32(bytes, 0), bytes.size());
  for (std::size_t at = 8; at + 4 <= box_end; at += at == 8 ? 8 : 4) {  // skip minor version
    for (const char* brand : kBrands) {
      if (starts_with(bytes, brand, 4, at)) return true;
    }
  }
  return false;
}

// The largest spatial extent ('ispe') among the items the file describes:
// the primary picture, or the grid its tiles make, at up to four 16-bit
// samples for the coded planes beside the converted picture. Unknown when
// the description runs past what was read.
std::uint64_t heif_decoded_bound(const FileHead& head) {
  constexpr std::uint64_t kPixelBytes = 16;
  const ByteView b = head.bytes;
  std::size_t at = 0;
  while (at + 8 <= b.size()) {
    const std::uint64_t size = be32(b, at);
    if (size < 8 || size > b.size() - at) break;  // also the 64-bit and to-the-end sizes
    if (starts_with(b, "meta", 4, at + 4)) {
      std::uint64_t largest = 0;
      for (std::size_t box = at + 8; box + 20 <= at + size; ++box) {
        if (be32(b, box) == 20 && starts_with(b, "ispe", 4, box + 4)) {
          largest = std::max(largest, pixels_bound(be32(b, box + 12), be32(b, box + 16), kPixelBytes));
        }
      }
      return largest == 0 ? kMemoryLimit : largest;
    }
    at += static_cast<std::size_t>(size);
  }
  return kMemoryLimit;
}

}  // namespace quillo::imaging::codec
