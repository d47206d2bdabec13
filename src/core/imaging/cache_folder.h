#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace quillo::imaging {

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
// The same with a key, so it can be checked against the published vectors.
std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1,
                              std::span<const std::uint8_t> bytes);

// Where every source's folder of derived pictures lives; empty when the
// user has no cache folder.
std::filesystem::path cache_root();

// The per-source folder of derived pictures under the user's cache folder,
// named by a hash of the path text and the file's write time and size.
// Only computes the name; callers prepare it before writing.
std::filesystem::path source_cache_folder(const std::string& path_text);

// Makes a source's cache folder ready for writing: it and the cache root
// private to this user (nobody else may plant files or links there), and
// whatever killed writers left in it removed. The error is the cause's text.
std::expected<void, std::string> prepare_cache_folder(const std::filesystem::path& folder);

// Keeps the whole cache within `limit` bytes by removing the folders least
// recently prepared, never `keep`.
void trim_cache(const std::filesystem::path& keep, std::uintmax_t limit);

// What the cache may hold before its oldest folders go.
inline constexpr std::uintmax_t kCacheLimit = 1'073'741'824;

// "frame_0000.png", "frame_12345.png".
std::string frame_file_name(std::uint32_t index);

}  // namespace quillo::imaging
