#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "imaging/picture.h"

namespace quillo::imaging {

// Writes a picture as PNG (format exactly "png") or baseline JPEG (any other
// text); folders are created, an existing file replaced. The extension of
// the path is never consulted.
std::expected<void, std::string> save_still(const Picture& picture,
                                            const std::filesystem::path& path,
                                            std::string_view format, std::uint8_t quality);

}  // namespace quillo::imaging
