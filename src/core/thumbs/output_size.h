#pragma once
// The size one photo's file will have in one channel, for the preview
// card: the same picture and the same encoder as the export, kept in
// memory instead of written.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "thumbs/export_request.h"

namespace quillo::thumbs {

struct OutputSize {
  // None for an animated source that keeps its motion: its size is known
  // only by encoding every frame, which is the export's work.
  std::optional<std::uint64_t> bytes;
  // Within the channel's ceiling; when not, bytes is the file at the
  // channel's own quality and `problem` the export's failure text.
  bool fits = true;
  int quality = 0;       // the JPEG quality the export would use; 0 for PNG
  bool palette = false;  // a PNG the ceiling turns into a palette picture
  std::string problem;
};

std::expected<OutputSize, std::string> output_size(const ExportItem& item,
                                                   const ChannelSpec& channel,
                                                   const std::optional<std::string>& pad_color,
                                                   const std::optional<std::string>& anim_format);

bridge::Json to_json(const OutputSize& size);

// Command "output_size": {item, channel, padColor?, animFormat?} ->
// {bytes, fits, quality, palette, problem}, the item and channel as in the
// export request.
bridge::Reply run_output_size(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::thumbs
