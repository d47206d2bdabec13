#pragma once
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::platform {

// Text of a path for the page and for hashing: UTF-8, invalid bytes replaced
// by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

// Inverse for paths that arrive as UTF-8 text from the page.
std::filesystem::path path_from_utf8(const std::string& text);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(const std::string& bytes);

// The system's temporary folder.
std::filesystem::path temp_folder();

// The per-user data folder for this program: $XDG_DATA_HOME (default
// ~/.local/share) followed by the application identifier. Empty when the
// user has no home to put it in: a shared folder would do harm.
std::filesystem::path usage_folder();

// The per-user cache folder: $XDG_CACHE_HOME (default ~/.cache). Empty
// when there is no home.
std::filesystem::path user_cache_folder();

// Makes the folder if it is missing, readable and writable by this user
// only. An existing one must be a real folder (not a link) owned by this
// user; its permissions are then narrowed. The error is the system's text.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

inline constexpr const char* kNotRegularFile = "일반 파일이 아닙니다";

// Opens a file for reading without waiting on it (a named pipe would block
// the open for ever) and refuses anything but a regular file. The error is
// the user's text of the cause.
std::expected<std::FILE*, std::string> open_regular_file(const std::filesystem::path& path);
// The same as a C runtime descriptor with the file's size, for libraries
// that read by descriptor.
struct RegularFile {
  int descriptor;
  std::uint64_t size;
};
std::expected<RegularFile, std::string> open_regular_descriptor(const std::filesystem::path& path);

// Creates a file that must not exist yet (an existing name, or a link
// planted under it, is refused rather than followed) and writes `content`.
// owner_only: readable by this user alone from the first byte. Synced: the
// content is on the disk before this returns, for a file that is renamed
// over a kept one next (after a power cut the name then holds the old
// content or the new, never an empty file). The error is the system's text.
enum class Durability { Cached, Synced };
std::expected<void, std::string> create_new_file(const std::filesystem::path& path,
                                                 std::string_view content, bool owner_only,
                                                 Durability durability = Durability::Cached);

// Moves `from` over `to` in one step: readers see the old file or the new
// one, never a part. The error is the system's text.
std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Moves `from` to `to` unless something is already there, which is kept
// and is not an error; `from` is gone afterwards either way.
std::expected<void, std::string> place_unless_present(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

// Whether a process of this id may still be running; false only when it
// surely is not.
bool process_alive(std::uint64_t id);

// This process's id.
std::uint64_t process_id();

// Last write time as 100-nanosecond intervals since 1601-01-01 UTC, the
// form the cache folder hash is defined on.
std::optional<std::uint64_t> file_time_1601(const std::filesystem::path& path);

}  // namespace quillo::platform
