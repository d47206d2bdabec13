#pragma once
// The per-format decoders behind decode_still. Each reads its header first
// and refuses before any large allocation; errors are the seller's sentence
// from failure_text.h, which the caller puts after its own prefix.
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "imaging/codecs/failure_text.h"
#include "imaging/color/color_profile.h"
#include "imaging/picture.h"

namespace quillo::imaging::codec {

using imaging::fits_memory;
using imaging::kMemoryLimit;

using Decoded = std::expected<Picture, std::string>;

// How far a decoder may shrink while decoding: 1 keeps every pixel, 2, 4
// or 8 divide both sides. A JPEG can skip most of its work this way; the
// other formats always decode whole.
using Reduction = std::uint32_t;

// Picks the reduction from the stored (not yet turned) width and height.
using ReductionChoice = std::function<Reduction(std::uint32_t width, std::uint32_t height)>;

struct ReducedPicture {
  Picture picture;
  Reduction reduction = 1;
  // The colour space of the pixels, still to be converted to sRGB; empty
  // when they are sRGB by default or already converted.
  IccProfile icc_profile{};
};
using DecodedWithProfile = std::expected<ReducedPicture, std::string>;
// A JPEG decoded at 1/reduction of its size. Only a reduction that divides
// both sides is used, so every decoded pixel stands for whole photo pixels
// and geometry scales exactly; otherwise the next smaller one.
std::expected<ReducedPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes,
                                                       const ReductionChoice& choose);
Decoded decode_png(std::span<const std::uint8_t> bytes);
Decoded decode_webp(std::span<const std::uint8_t> bytes);
Decoded decode_bmp(std::span<const std::uint8_t> bytes);
// The first composed frame, on the canvas.
Decoded decode_gif_first_frame(std::span<const std::uint8_t> bytes);
// The primary image, with the file's own rotation, mirroring and crop
// applied (never its EXIF orientation on top).
DecodedWithProfile decode_heif(std::span<const std::uint8_t> bytes);
// The first image, in stored row order: its Orientation tag is EXIF's.
DecodedWithProfile decode_tiff(std::span<const std::uint8_t> bytes);

// What a format's size check may read before anything is decoded: the
// file's first bytes, its size, and the open file for a format whose
// header may lie further on.
struct FileHead {
  std::span<const std::uint8_t> bytes;
  std::uint64_t file_size = 0;
  std::FILE* file = nullptr;
};

// Per format: whether the content is of that format (the file name never
// decides), and the most memory decoding it may take, read from the header
// alone (kMemoryLimit when the header cannot tell). HEIF covers HEIC and
// AVIF alike: one container, two codings.
bool is_jpeg(std::span<const std::uint8_t> bytes);
bool is_png(std::span<const std::uint8_t> bytes);
bool is_gif(std::span<const std::uint8_t> bytes);
bool is_webp(std::span<const std::uint8_t> bytes);
bool is_bmp(std::span<const std::uint8_t> bytes);
bool is_heif(std::span<const std::uint8_t> bytes);
bool is_tiff(std::span<const std::uint8_t> bytes);
std::uint64_t jpeg_decoded_bound(const FileHead& head);
std::uint64_t png_decoded_bound(const FileHead& head);
std::uint64_t gif_decoded_bound(const FileHead& head);
std::uint64_t webp_decoded_bound(const FileHead& head);
std::uint64_t bmp_decoded_bound(const FileHead& head);
std::uint64_t heif_decoded_bound(const FileHead& head);
std::uint64_t tiff_decoded_bound(const FileHead& head);

// Embedded ICC profiles: JPEG APP2 (possibly split over several
// segments), PNG iCCP and WebP ICCP. Empty when there is none or it is
// damaged.
IccProfile jpeg_icc_profile(std::span<const std::uint8_t> bytes);
IccProfile png_icc_profile(std::span<const std::uint8_t> bytes);
IccProfile webp_icc_profile(std::span<const std::uint8_t> bytes);

}  // namespace quillo::imaging::codec
