#include "thumbs/channel_render.h"

#include <algorithm>

#include "thumbs/naming.h"

namespace quillo::thumbs {

using imaging::CropRect;

CropRect crop_for(const ExportItem& item, const ChannelSpec& channel, std::uint32_t photo_width,
                  std::uint32_t photo_height) {
  const auto found = item.crops.find(ratio_key(channel.width, channel.height));
  return found != item.crops.end()
             ? found->second
             : fit_crop(channel.width, channel.height, photo_width, photo_height);
}

// Insets magnify parts of the photo, so a photo with any is decoded whole.
imaging::ScaleNeed scale_need(std::span<const ChannelSpec> channels, const ExportItem& item) {
  if (!item.zooms.empty()) return {};
  return [channels, &item](std::uint32_t width, std::uint32_t height) {
    double need = 0;
    for (const ChannelSpec& channel : channels) {
      // A crop without a positive width draws nothing of the photo and is
      // left out by the comparison.
      need = std::max(need, channel.width / crop_for(item, channel, width, height).w);
    }
    return need;
  };
}

imaging::Picture render_still(const ExportItem& item, const ChannelSpec& channel,
                              const imaging::StillSource& still, imaging::Rgba pad) {
  const std::uint32_t r = still.reduction;
  const CropRect crop = crop_for(item, channel, still.picture.width * r, still.picture.height * r);
  // The same geometry on the photo as decoded, so only the sharpness of
  // what the resampler starts from changes.
  const CropRect reduced{crop.x / r, crop.y / r, crop.w / r, crop.h / r};
  return imaging::render_thumbnail(still.picture, reduced, channel.width, channel.height, pad,
                                   item.curve, item.zooms);
}

imaging::Picture render_first_frame(const ExportItem& item, const ChannelSpec& channel,
                                    const imaging::AnimatedSource& animated, imaging::Rgba pad) {
  const CropRect crop = crop_for(item, channel, animated.width, animated.height);
  return imaging::render_thumbnail(animated.frames.front().picture, crop, channel.width,
                                   channel.height, pad, item.curve, item.zooms);
}

}  // namespace quillo::thumbs
