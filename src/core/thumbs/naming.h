#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/geometry/render.h"
#include "thumbs/export_request.h"

namespace quillo::thumbs {

// Channels of one proportion share a crop under this key ("1:1", "4:5").
std::string ratio_key(std::uint32_t width, std::uint32_t height);

// The largest centred crop of the channel's proportions inside a w x h picture.
imaging::CropRect fit_crop(std::uint32_t channel_width, std::uint32_t channel_height,
                           std::uint32_t picture_width, std::uint32_t picture_height);

// A name the file system accepts: the nine reserved characters become "_",
// surrounding white space and trailing dots go, and an empty result is "채널".
std::string sanitize_name(std::string_view text);

// Relative output path for one channel under the naming scheme ("folder",
// "suffix", anything else the prefix scheme), without its extension. UTF-8
// text, "/" between parts.
std::string output_base(const ChannelSpec& channel, std::string_view stem,
                        std::string_view naming);

// The same with "." and the extension.
std::string output_name(const ChannelSpec& channel, std::string_view stem,
                        std::string_view naming, std::string_view extension);

// File name without its last extension; "image" when the path names no file.
std::string stem_of(const std::string& path_text);

AnimMode anim_mode(const std::optional<std::string>& anim_format);

// The extension an output is written with: "gif" or "webp" for an animated
// source that keeps its motion, else the channel's still format.
std::string_view output_extension(const ChannelSpec& channel, bool animated, AnimMode mode);


}  // namespace quillo::thumbs
