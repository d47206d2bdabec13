#pragma once
#include <cstdint>
#include <filesystem>

namespace quillo::imaging {

// The memory a file's decoded source may take, judged from its header
// alone: what a batch weighs before it lets one more source in. A file
// whose header cannot be read is charged the most a still may take; it
// fails quickly when decoded anyway.
std::uint64_t decoded_bytes_bound(const std::filesystem::path& path);

}  // namespace quillo::imaging
