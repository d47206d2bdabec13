#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace quillo::imaging {

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
// The same with a key, so it can be checked against the published vectors.
std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1,
                              std::span<const std::uint8_t> bytes);

// The per-source folder of derived pictures under the temporary folder,
// named by a hash of the path text and the file's write time and size.
// Only computes the name; callers create it before writing.
std::filesystem::path source_cache_folder(const std::string& path_text);

// "frame_0000.png", "frame_12345.png".
std::string frame_file_name(std::uint32_t index);

}  // namespace quillo::imaging
