/*
 * Picks a decoder by content and recognises picture names by ending, both from one constant table.
 * format_of runs the sniffers over the bytes, and its caller goes on with the returned row's
 * function pointers. Decoders that yield a plain picture pass through whole to get the result type
 * the rows share. has_image_extension reads only the name, so a match there does not promise that
 * format_of finds a row.
 */
#include "imaging/codecs/formats.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace quillo::imaging::codec {

namespace {

// Formats decoded whole, whose colour space (if any) travels in the file
// beside the pixels.
DecodedWithProfile whole(Decoded decoded, IccProfile profile = {}) {
  if (!decoded) return std::unexpected(decoded.error());
  // The 1 means full size: the lambdas that end here ignore the caller's ReductionChoice.
  return ReducedPicture{std::move(*decoded), 1, std::move(profile)};
}

constexpr std::string_view kJpegEndings[] = {"jpg", "jpeg"};
constexpr std::string_view kPngEndings[] = {"png"};
constexpr std::string_view kGifEndings[] = {"gif"};
constexpr std::string_view kWebpEndings[] = {"webp"};
constexpr std::string_view kBmpEndings[] = {"bmp"};
constexpr std::string_view kHeifEndings[] = {"heic", "heif", "avif"};
constexpr std::string_view kTiffEndings[] = {"tif", "tiff"};

// Sniffed in this order: the weakest signature (BMP's two letters) comes
// after the formats whose signatures cannot be mistaken.
constexpr FormatRow kFormats[] = {
    {"JPEG", is_jpeg, decode_jpeg, jpeg_decoded_bound, kJpegEndings},
    {"PNG", is_png,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) {
       // Both arguments are evaluated before the call, so the profile is looked for even when
       // decoding failed, and whole then drops it.
       return whole(decode_png(bytes), png_icc_profile(bytes));
     },
     png_decoded_bound, kPngEndings},
    {"GIF", is_gif,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) {
       return whole(decode_gif_first_frame(bytes));
     },
     gif_decoded_bound, kGifEndings},
    {"WebP", is_webp,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) {
       return whole(decode_webp(bytes), webp_icc_profile(bytes));
     },
     webp_decoded_bound, kWebpEndings},
    {"BMP", is_bmp,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) {
       return whole(decode_bmp(bytes));
     },
     bmp_decoded_bound, kBmpEndings},
    {"HEIF", is_heif,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) { return decode_heif(bytes); },
     heif_decoded_bound, kHeifEndings},
    {"TIFF", is_tiff,
     [](std::span<const std::uint8_t> bytes, const ReductionChoice&) { return decode_tiff(bytes); },
     tiff_decoded_bound, kTiffEndings},
};

}  // namespace

std::span<const FormatRow> format_table() { return kFormats; }

const FormatRow* format_of(std::span<const std::uint8_t> bytes) {
  for (const FormatRow& row : kFormats) {
    // The first match wins, so table order settles bytes that two sniffers accept.
    if (row.sniff(bytes)) return &row;
  }
  return nullptr;
}

}  // namespace quillo::imaging::codec

namespace quillo::imaging {

bool has_image_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // "a.b.JPG" leaves "JPG"; "photo." leaves an empty ending and "a.b/c" leaves "b/c", which match
  // no row.
  std::string ending(name.substr(dot + 1));
  // tolower is undefined for negative values other than EOF, which non-ASCII bytes become where
  // char is signed.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const codec::FormatRow& format : codec::format_table()) {
    if (std::ranges::find(format.endings, ending) != format.endings.end()) return true;
  }
  return false;
}

}  // namespace quillo::imaging
