#pragma once
// The file name endings taken as pictures when a folder stands for the
// photos in it. The page's file dialogs and drops offer the same list; a
// shared case table keeps the two from drifting.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace quillo::imaging {

inline constexpr std::array<std::string_view, 11> kImageExtensions = {
    "jpg", "jpeg", "png", "webp", "bmp", "gif", "heic", "heif", "avif", "tif", "tiff"};

// `name` is a file name or path; the ending is compared without case.
inline bool has_image_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ending(name.substr(dot + 1));
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), ending) !=
         kImageExtensions.end();
}

}  // namespace quillo::imaging
