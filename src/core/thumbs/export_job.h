#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "bridge/json.h"
#include "imaging/render.h"

namespace quillo::thumbs {

using imaging::CropRect;
using imaging::ZoomPatch;

struct ChannelSpec {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string format;
  std::uint8_t quality = 0;
};

struct ExportItem {
  std::string path;                       // as the page sent it
  std::map<std::string, CropRect> crops;  // ratio key -> crop
  std::vector<std::uint8_t> curve;        // empty when absent; drawn only with 256 entries
  std::vector<ZoomPatch> zooms;
};

// What an animated source becomes.
enum class AnimMode { Gif, WebP, Still };

struct ExportRequest {
  std::vector<ExportItem> items;
  std::vector<ChannelSpec> channels;
  std::string out_dir;
  std::string naming;
  std::optional<std::string> pad_color;
  std::optional<std::string> anim_format;
};

struct ExportFailure {
  std::string path;
  std::string channel;
  std::string error;
};

struct ExportResult {
  std::uint64_t total = 0;
  std::uint64_t ok = 0;
  std::vector<ExportFailure> failed;  // in completion order
  std::string out_dir;
};

inline constexpr std::string_view kProgressEvent = "export-progress";

// Channels of one proportion share a crop under this key ("1:1", "4:5").
std::string ratio_key(std::uint32_t width, std::uint32_t height);

// The largest centred crop of the channel's proportions inside a w x h picture.
CropRect fit_crop(std::uint32_t channel_width, std::uint32_t channel_height,
                  std::uint32_t picture_width, std::uint32_t picture_height);

// A name the file system accepts: the nine reserved characters become "_",
// surrounding white space and trailing dots go, and an empty result is "채널".
std::string sanitize_name(std::string_view text);

// Relative output path for one channel under the naming scheme ("folder",
// "suffix", anything else the prefix scheme). UTF-8 text, "/" between parts.
std::string output_name(const ChannelSpec& channel, std::string_view stem,
                        std::string_view naming, std::string_view extension);

// File name without its last extension; "image" when the path names no file.
std::string stem_of(const std::string& path_text);

AnimMode anim_mode(const std::optional<std::string>& anim_format);

// The extension an output is written with: "gif" or "webp" for an animated
// source that keeps its motion, else the channel's still format.
std::string_view output_extension(const ChannelSpec& channel, bool animated, AnimMode mode);

// Display time of a GIF frame in whole milliseconds, never below 20: browsers
// stretch shorter delays anyway, and a 0 would make the frame flash by.
std::uint32_t frame_delay_ms(std::uint32_t numerator, std::uint32_t denominator);

// Reads and checks the whole argument object before anything is touched; a
// bad shape anywhere gives the bridge's argument error.
std::expected<ExportRequest, std::string> read_export_request(const bridge::Args& args);

// Runs every photo-and-channel job and emits one progress event per job,
// with done values 1 ... total in increasing order.
std::expected<ExportResult, std::string> export_thumbnails(const ExportRequest& request,
                                                           bridge::EventSink& events);

bridge::Json to_json(const ExportResult& result);

// The bridge's runner for the command.
bridge::Reply run_export_thumbnails(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::thumbs
