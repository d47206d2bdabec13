#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace quillo::cli {

// A file-size ceiling as a seller writes it: "2MB", "500KB", "150000B" or
// bare bytes "150000", in thousands as marketplaces state their limits; a
// decimal is fine where it gives whole bytes ("1.5MB"). Units in either
// case. Nothing for a negative, fractional-byte or non-number text, or one
// beyond what the export takes (4,294,967,295 bytes).
std::optional<std::uint32_t> parse_byte_size(std::string_view text);

// `--channel NAME:WxH[:png|jpg[:QUALITY[:MAXSIZE]]]` as the export
// command's channel object. Read from the right, so a name may itself hold
// colons. The error is the usage text naming what was wrong.
std::expected<bridge::Json, std::string> parse_channel(const std::string& text);

}  // namespace quillo::cli
