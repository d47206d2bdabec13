#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "bridge/json.h"
#include "thumbs/export_request.h"

namespace quillo::thumbs {

struct ExportFailure {
  std::string path;
  std::string channel;
  std::string error;
};

// A saved output that had to leave the name its photo and channel give,
// because an earlier job of the export holds that name.
struct RenamedOutput {
  std::string path;
  std::string channel;
  std::string name;  // relative to the output folder, "/" between parts
};

// What one channel's file-size ceiling did over the export.
struct ChannelCeiling {
  std::string channel;
  std::uint32_t max_bytes = 0;
  std::uint64_t lowered = 0;  // files saved below the channel's quality
  int lowest_quality = 0;     // the lowest quality saved; 0 when none was lowered
  std::uint32_t fewest_colors = 0;  // animated GIFs: the smallest palette used; 0 when none
  std::vector<std::string> palette;  // photos whose PNG became a palette picture, in list order
  std::uint64_t encodes = 0;  // over all its saved files, to show what the search costs
};

struct ExportResult {
  std::uint64_t total = 0;
  std::uint64_t ok = 0;
  std::vector<ExportFailure> failed;  // in completion order
  std::string out_dir;
  std::vector<RenamedOutput> renamed;  // in list order
  // Stopped by the seller: the jobs not started are in neither count.
  bool cancelled = false;
  // One per channel with a ceiling, in channel order.
  std::vector<ChannelCeiling> ceilings;
};

inline constexpr std::string_view kProgressEvent = "export-progress";

// Runs every photo-and-channel job and emits one progress event per job,
// with done values 1 ... total in increasing order. A cancel request
// (bridge/cancel.h) stops it before its next job or animation frame.
std::expected<ExportResult, std::string> export_thumbnails(const ExportRequest& request,
                                                           bridge::EventSink& events);

bridge::Json to_json(const ExportResult& result);

// The bridge's runner for the command.
bridge::Reply run_export_thumbnails(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::thumbs
