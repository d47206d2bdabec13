#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "imaging/source.h"

namespace quillo::imaging {

// What the page keeps about one dropped or picked file.
struct ImageInfo {
  std::string path;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t file_size = 0;
  bool animated = false;
  std::uint32_t frame_count = 0;
  std::optional<std::string> still_path;
  std::optional<std::string> error;
};

bridge::Json to_json(const ImageInfo& info);

// One record per path, in request order.
ImageInfo probe_image(const std::string& path_text);
std::vector<ImageInfo> probe_images(const std::vector<std::string>& paths);

// Writes the first frame into the source's cache folder unless it is
// already there; its path, or nothing when the folder or file cannot be
// written.
std::optional<std::string> write_first_frame(const std::string& path_text,
                                             std::span<const DecodedFrame> frames);

bridge::Reply run_image_info(const bridge::Args& args, bridge::EventSink& events);

}  // namespace quillo::imaging
