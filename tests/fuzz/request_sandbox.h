#pragma once
// The request readers are reached through the command table, as the page
// reaches them. Whatever the input names as a file or folder is pointed
// into one private folder first (only string values are replaced, so every
// shape and type error still reaches the reader), so a request that reads
// as valid reads one small photo and writes nowhere else.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/command_table.h"
#include "bridge/json.h"
#include "imaging/codecs/still_writer.h"

namespace quillo::fuzz {

inline const std::filesystem::path& sandbox() {
  static const std::filesystem::path folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "quillo-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) abort();
    const std::filesystem::path made(name);
    if (!imaging::save_still(imaging::make_rgba(6, 4), made / "photo.png", "png", 0)) abort();
    return made;
  }();
  return folder;
}

inline void confine_paths(bridge::Json& value) {
  if (value.is_array()) {
    for (bridge::Json& item : value) confine_paths(item);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [key, item] : value.items()) {
    if (item.is_string() && (key == "path" || key == "outDir" || key == "outPath")) {
      item = (sandbox() / (key == "path" ? "photo.png" : "out")).string();
    } else {
      confine_paths(item);
    }
  }
}

inline void dispatch_confined(std::string_view command, const std::uint8_t* data,
                              std::size_t size) {
  bridge::Json args = bridge::Json::parse(data, data + size, nullptr, false);
  if (args.is_discarded()) return;
  confine_paths(args);
  bridge::NullEventSink events;
  (void)bridge::dispatch(command, args, events);
  std::error_code ignored;
  std::filesystem::remove_all(sandbox() / "out", ignored);
}

}  // namespace quillo::fuzz
