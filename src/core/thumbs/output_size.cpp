/*
 * Measures an output by rendering and encoding it in memory. The request is read, the photo loaded
 * at the scale this one channel needs, rendered with its pad colour and fitted under the channel's
 * byte ceiling. When that fails, a second encode without a ceiling supplies the size, and the
 * first error goes along as the problem. The result then goes back to the page as JSON.
 */
#include "thumbs/output_size.h"

#include <limits>
#include <variant>

#include "imaging/still_fit.h"
#include "thumbs/channel_render.h"
#include "thumbs/naming.h"

namespace quillo::thumbs {

namespace {

constexpr std::uint64_t kNoCeiling = std::numeric_limits<std::uint64_t>::max();

}  // namespace

std::expected<OutputSize, std::string> output_size(const ExportItem& item,
                                                   const ChannelSpec& channel,
                                                   const std::optional<std::string>& pad_color,
                                                   const std::optional<std::string>& anim_format) {
  if (channel.width == 0 || channel.height == 0) {
    return std::unexpected(std::string(kBadChannelSize));
  }
  // The loader's scale comes from a list of channels, so the single channel is wrapped in one.
  const ChannelSpec channels[] = {channel};
  const imaging::SourceImage source = imaging::load_source(item.path, scale_need(channels, item));
  if (const auto* failed = std::get_if<imaging::FailedSource>(&source)) {
    return std::unexpected(failed->error);
  }
  // A pad colour set on the item itself wins over the one given for the whole request.
  const imaging::Rgba pad = item.pad.value_or(imaging::parse_pad_color(pad_color));
  const auto* animated = std::get_if<imaging::AnimatedSource>(&source);
  // Only the loaded source tells whether the photo is animated, so this test has to follow the
  // load. The default result has no byte count and reports no problem.
  if (animated && anim_mode(anim_format) != AnimMode::Still) return OutputSize{};
  const imaging::Picture picture =
      animated ? render_first_frame(item, channel, *animated, pad)
               : render_still(item, channel, std::get<imaging::StillSource>(source), pad);

  // A max_bytes of 0 means the channel has no limit.
  const std::uint64_t ceiling = channel.max_bytes != 0 ? channel.max_bytes : kNoCeiling;
  auto fitted = imaging::fit_still(picture, channel.format, channel.quality, ceiling);
  if (fitted) {
    return OutputSize{fitted->file.size(), true, fitted->fit.quality, fitted->fit.palette, {}};
  }
  // Over the ceiling (or the encoder failed, which the plain file shows
  // again): the card still tells how large the file would be.
  auto plain = imaging::fit_still(picture, channel.format, channel.quality, kNoCeiling);
  // When the encode fails even without a ceiling there is no size to show, so the whole call fails
  // with that error.
  if (!plain) return std::unexpected(plain.error());
  return OutputSize{plain->file.size(), false, plain->fit.quality, false, fitted.error()};
}

bridge::Json to_json(const OutputSize& size) {
  const auto or_null = [](bool present, auto value) {
    return present ? bridge::Json(value) : bridge::Json(nullptr);
  };
  // A quality of 0 and an empty problem go out as null, as does a missing size. Both arguments of
  // or_null are evaluated first, so value_or keeps the read of an empty size valid.
  return bridge::Json{{"bytes", or_null(size.bytes.has_value(), size.bytes.value_or(0))},
                      {"fits", size.fits},
                      {"quality", or_null(size.quality != 0, size.quality)},
                      {"palette", size.palette},
                      {"problem", or_null(!size.problem.empty(), size.problem)}};
}

bridge::Reply run_output_size(const bridge::Args& args, bridge::EventSink&) {
  bridge::RequestReader r(args);
  const ExportItem item = r.object("item", read_export_item);
  const ChannelSpec channel = r.object("channel", read_channel_spec);
  const auto pad_color = r.optional_string("padColor");
  const auto anim_format = r.optional_string("animFormat");
  // The reader is tested once after all four reads; the values count only when it reports no
  // error.
  if (!r) return std::unexpected(r.error());
  auto size = output_size(item, channel, pad_color, anim_format);
  if (!size) return std::unexpected(size.error());
  return to_json(*size);
}

}  // namespace quillo::thumbs
