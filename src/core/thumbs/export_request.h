#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/args.h"
#include "bridge/request_reader.h"
#include "imaging/geometry/render.h"

namespace quillo::thumbs {

struct ChannelSpec {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string format;
  std::uint8_t quality = 0;
  // The largest file the channel's marketplace takes, in bytes; 0: any.
  std::uint32_t max_bytes = 0;
};

struct ExportItem {
  std::string path;                                // as the page sent it
  std::map<std::string, imaging::CropRect> crops;  // ratio key -> crop
  std::vector<std::uint8_t> curve;                 // empty when absent; drawn only with 256 entries
  std::vector<imaging::ZoomPatch> zooms;
  // The photo's own pad colour; the request's when absent.
  std::optional<imaging::Rgba> pad;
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

// One photo and one channel of a request, as the export and the commands
// about a single output read them.
ExportItem read_export_item(const bridge::RequestReader& r);
ChannelSpec read_channel_spec(const bridge::RequestReader& r);

// Reads and checks the whole argument object before anything is touched; a
// bad shape anywhere gives the bridge's argument error.
std::expected<ExportRequest, std::string> read_export_request(const bridge::Args& args);

}  // namespace quillo::thumbs
