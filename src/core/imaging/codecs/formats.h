#pragma once
// Every picture format the program reads, one row each: how it is
// recognised, how it is decoded, how much memory decoding it may take, and
// the file name endings it goes by. A new format is a new row here and its
// own decode_<format>.cpp; nothing else names formats.
#include <span>
#include <string_view>

#include "imaging/codecs/codecs.h"

namespace quillo::imaging::codec {

struct FormatRow {
  std::string_view name;
  bool (*sniff)(std::span<const std::uint8_t> bytes);
  // The picture at 1/reduction where the format can shrink while decoding
  // (`choose` may be empty: full size), with the colour space its pixels
  // are in.
  DecodedWithProfile (*decode)(std::span<const std::uint8_t> bytes, const ReductionChoice& choose);
  std::uint64_t (*decoded_bound)(const FileHead& head);
  // In lower case, without the dot.
  std::span<const std::string_view> endings;
};

std::span<const FormatRow> format_table();

// The row whose sniff takes the content; nullptr when no format does.
const FormatRow* format_of(std::span<const std::uint8_t> bytes);

}  // namespace quillo::imaging::codec

namespace quillo::imaging {

// Whether a file name or path ends in one of the formats' endings, in any
// case: how a folder's pictures are found, and which files the page may be
// served. The page's own list is held to the same endings by a shared case
// table.
bool has_image_extension(std::string_view name);

}  // namespace quillo::imaging
