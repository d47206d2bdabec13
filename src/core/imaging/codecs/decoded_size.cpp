#include "imaging/codecs/decoded_size.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "imaging/codecs/formats.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

// Enough for the headers of every format, past the metadata a JPEG may
// carry before its frame header.
constexpr std::size_t kHeadBytes = 262'144;

}  // namespace

std::uint64_t decoded_bytes_bound(const fs::path& path) {
  auto opened = platform::open_regular_file(path);
  if (!opened) return 0;  // fails before it decodes anything
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(*opened, std::fclose);
  std::vector<std::uint8_t> head(kHeadBytes);
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  const codec::FormatRow* format = codec::format_of(head);
  if (!format) return kMemoryLimit;
  return format->decoded_bound({head, ec ? head.size() : size, file.get()});
}

}  // namespace quillo::imaging
