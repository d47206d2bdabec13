#pragma once
// How one photo is drawn for one channel: the crop its proportions use, how
// large it must be decoded, and the still picture the channel's file holds.
// The export and the size estimate of a preview card draw the same way, so
// the estimate is the size of the file the export writes.
#include <cstdint>
#include <span>
#include <string_view>

#include "imaging/geometry/render.h"
#include "imaging/source.h"
#include "thumbs/export_request.h"

namespace quillo::thumbs {

// A channel with a side of 0 draws nothing; the page never sends one.
inline constexpr std::string_view kBadChannelSize =
    "채널 크기는 가로, 세로 모두 1px 이상이어야 합니다.";

// The item's crop for the channel's proportions, else the largest centred one.
imaging::CropRect crop_for(const ExportItem& item, const ChannelSpec& channel,
                           std::uint32_t photo_width, std::uint32_t photo_height);

// The least scale any of the channels draws this photo at, so a JPEG can be
// decoded no larger than the largest output needs.
imaging::ScaleNeed scale_need(std::span<const ChannelSpec> channels, const ExportItem& item);

// The still picture of the channel's file: the photo as decoded, or an
// animated source's first frame when it is saved as a still.
imaging::Picture render_still(const ExportItem& item, const ChannelSpec& channel,
                              const imaging::StillSource& still, imaging::Rgba pad);
imaging::Picture render_first_frame(const ExportItem& item, const ChannelSpec& channel,
                                    const imaging::AnimatedSource& animated, imaging::Rgba pad);

}  // namespace quillo::thumbs
