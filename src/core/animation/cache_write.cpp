/*
 * Pairs a presence test, which lets a caller skip work, with a writer that creates a temporary
 * file, saves into it and places it, stopping at the first failure.
 */
#include "animation/cache_write.h"

#include <system_error>

#include "imaging/codecs/still_writer.h"
#include "imaging/temp_output.h"

namespace quillo::animation {

namespace fs = std::filesystem;

bool cache_file_exists(const fs::path& file) {
  std::error_code ec;
  // Links are not followed, so one whose target is gone still counts as present.
  const fs::file_status status = fs::symlink_status(file, ec);
  return !ec && fs::exists(status);
}

std::expected<void, std::string> write_cache_file(const imaging::Picture& picture,
                                                  const fs::path& file, std::string_view format,
                                                  std::uint8_t quality) {
  auto part = imaging::TempOutput::create(file);
  if (!part) return std::unexpected(part.error());
  auto saved = imaging::save_still(picture, part->path(), format, quality);
  // Returning before place_if_absent() keeps a failed save from appearing under the cache name.
  if (!saved) return saved;
  return part->place_if_absent();
}

}  // namespace quillo::animation
