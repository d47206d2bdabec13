#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "imaging/picture.h"
#include "imaging/still_fit.h"

namespace quillo::imaging {

// Writes a picture as PNG (format exactly "png") or baseline JPEG (any other
// text); folders are created, an existing file replaced. The extension of
// the path is never consulted.
std::expected<void, std::string> save_still(const Picture& picture,
                                            const std::filesystem::path& path,
                                            std::string_view format, std::uint8_t quality);

// The same, held to a file-size ceiling in bytes (0: none, exactly
// save_still). A file that cannot be made small enough is not written at
// all: the error is the ceiling sentence.
std::expected<StillFit, std::string> save_still_within(const Picture& picture,
                                                       const std::filesystem::path& path,
                                                       std::string_view format,
                                                       std::uint8_t quality,
                                                       std::uint64_t max_bytes);

}  // namespace quillo::imaging
