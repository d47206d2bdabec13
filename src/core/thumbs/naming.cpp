// The pure rules of an export: crop keys, default crops, output names.
#include "thumbs/naming.h"

#include <algorithm>
#include <numeric>

#include "platform/paths.h"

namespace quillo::thumbs {

using imaging::CropRect;

namespace {

// Stands in for a channel name that has nothing left after sanitising.
constexpr std::string_view kEmptyName = "채널";
constexpr std::string_view kNoStem = "image";

// Unicode White_Space, the set a name is trimmed of.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the code point of the UTF-8 sequence [begin, end); an invalid
// sequence decodes as U+FFFD, which is not white space.
char32_t decode(std::string_view text, std::size_t begin, std::size_t end) {
  // Read as unsigned, since a plain char may be signed and the comparisons below would then see
  // negative values.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t length = end - begin;
  const unsigned char lead = byte(begin);
  if (length == 1) return lead < 0x80 ? lead : 0xFFFD;
  char32_t c = 0;
  // The length must agree with the lead byte's high bits, which are masked off here to leave its
  // share of the code point.
  if (length == 2 && (lead & 0xE0) == 0xC0) c = lead & 0x1F;
  else if (length == 3 && (lead & 0xF0) == 0xE0) c = lead & 0x0F;
  else if (length == 4 && (lead & 0xF8) == 0xF0) c = lead & 0x07;
  else return 0xFFFD;
  for (std::size_t i = begin + 1; i < end; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
    // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0 and ends as 0x3000,
    // the ideographic space.
    c = (c << 6) | (byte(i) & 0x3F);
  }
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A byte that cannot start a sequence counts as one byte, which decode turns into U+FFFD, so the
  // trimming stops there.
  return 1;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // A sequence cut off by the end of the text is held to the bytes that exist.
    const std::size_t end =
        std::min(text.size(), begin + sequence_length(static_cast<unsigned char>(text[begin])));
    if (!is_white_space(decode(text, begin, end))) break;
    begin = end;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, at most four bytes in all, the longest
    // UTF-8 sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    if (!is_white_space(decode(text, start, end))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string replace_reserved(std::string_view text) {
  std::string name(text);
  // Going byte by byte is fine in UTF-8: these ASCII values never occur inside a multi-byte
  // sequence.
  for (char& c : name) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<':
      case '>': case '?': case '\\': case '|':
      // A NUL would cut the name short at the system call and write
      // somewhere else than the name says.
      case '\0':
        c = '_';
        break;
      default:
        break;
    }
  }
  return name;
}

}  // namespace

// The key under which a crop is stored, reduced so that sizes of equal proportions share it:
// 860x1100 has the divisor 20 and gives "43:55".
std::string ratio_key(std::uint32_t width, std::uint32_t height) {
  std::uint32_t g = std::gcd(width, height);
  // The divisor is 0 only when both sides are 0.
  if (g == 0) g = 1;
  return std::to_string(width / g) + ":" + std::to_string(height / g);
}

// The channel height must not be 0. A 1000x1000 channel on a 4000x3000 photo has r = 1, below
// 1.33, so the full height is kept and the crop is 3000x3000 at x = 500, y = 0.
CropRect fit_crop(std::uint32_t channel_width, std::uint32_t channel_height,
                  std::uint32_t picture_width, std::uint32_t picture_height) {
  const double r = static_cast<double>(channel_width) / channel_height;
  const double w = picture_width;
  const double h = picture_height;
  CropRect crop;
  if (r < w / h) {
    crop.w = r * h;
    crop.h = h;
  } else {
    crop.w = w;
    crop.h = w / r;
  }
  crop.x = (w - crop.w) / 2;
  crop.y = (h - crop.h) / 2;
  return crop;
}

std::string sanitize_name(std::string_view text) {
  const std::string name = replace_reserved(text);
  std::string_view trimmed = trim_white_space(name);
  while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
  // A name made only of dots ends up empty too, so a channel called ".." gets the fallback and not
  // the parent folder.
  if (trimmed.empty()) return std::string(kEmptyName);
  return std::string(trimmed);
}

std::string output_base(const ChannelSpec& channel, std::string_view stem,
                        std::string_view naming) {
  const std::string size = std::to_string(channel.width) + "x" + std::to_string(channel.height);
  // The channel name is sanitised by itself, so the "/" added here is the only separator it
  // brings.
  if (naming == "folder") {
    return sanitize_name(channel.name) + "/" + std::string(stem) + "_" + size;
  }
  // The whole name, extension included, is what gets sanitised; with an
  // extension behind it only leading white space can be trimmed off.
  const std::string raw = naming == "suffix" ? std::string(stem) + "_" + channel.name
                                             : channel.name + "_" + size + "_" + std::string(stem);
  // The dot stands in for the extension and shields white space at the end from the trim; it is
  // dropped again below. It also means the trimmed text is never empty.
  const std::string name = replace_reserved(raw) + ".";
  const std::string_view trimmed = trim_white_space(name);
  return std::string(trimmed.substr(0, trimmed.size() - 1));
}

std::string output_name(const ChannelSpec& channel, std::string_view stem,
                        std::string_view naming, std::string_view extension) {
  return output_base(channel, stem, naming) + "." + std::string(extension);
}

// Only the last extension goes: "photo.v2.jpg" gives "photo.v2".
std::string stem_of(const std::string& path_text) {
  const std::filesystem::path name = platform::path_from_utf8(path_text).filename();
  if (name.empty() || name == "." || name == "..") return std::string(kNoStem);
  return platform::path_to_utf8(name.stem());
}

// An absent or unknown format falls back to GIF.
AnimMode anim_mode(const std::optional<std::string>& anim_format) {
  if (anim_format == "webp") return AnimMode::WebP;
  if (anim_format == "still") return AnimMode::Still;
  return AnimMode::Gif;
}

// Any channel format other than "png" is saved as jpg, and so is an animated source's first frame
// in Still mode.
std::string_view output_extension(const ChannelSpec& channel, bool animated, AnimMode mode) {
  if (animated && mode == AnimMode::WebP) return "webp";
  if (animated && mode == AnimMode::Gif) return "gif";
  return channel.format == "png" ? "png" : "jpg";
}

}  // namespace quillo::thumbs
