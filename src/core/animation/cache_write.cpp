#include "animation/cache_write.h"

#include <unistd.h>

#include <system_error>

#include "imaging/still_writer.h"

namespace quillo::animation {

namespace fs = std::filesystem;

bool cache_file_exists(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  return !ec && fs::exists(status);
}

std::expected<void, std::string> write_cache_file(const imaging::Picture& picture,
                                                  const fs::path& file, std::string_view format,
                                                  std::uint8_t quality) {
  fs::path part = file;
  part += ".";
  part += std::to_string(::getpid());
  part += ".part";
  auto saved = imaging::save_still(picture, part, format, quality);
  std::error_code ec;
  if (saved) {
    fs::rename(part, file, ec);
    if (!ec) return {};
  }
  fs::remove(part, ec);
  if (!saved) return saved;
  // The rename failed: fall back to writing in place, which is what the
  // file would have been without the private name.
  return imaging::save_still(picture, file, format, quality);
}

}  // namespace quillo::animation
