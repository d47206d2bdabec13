#pragma once
// The seller's settings and the work of both workspaces, kept in the
// per-user data folder so they outlive the page's origin (the browser mode
// and the Windows window get a new one at every start). The page owns what
// the records mean; this module keeps them whole on disk and sets aside a
// file it cannot read instead of letting it block the next start.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"

namespace quillo::store {

using bridge::Json;

// One file each, so a bad session never costs the settings and each
// workspace saves only its own work.
enum class Slot { Settings, ThumbnailSession, AnimationSession };

// The page's names for the slots: "settings", "thumbnail", "animation".
std::optional<Slot> slot_named(std::string_view name);
std::filesystem::path slot_file(const std::filesystem::path& folder, Slot slot);

// Larger than any real session by far; a file beyond it is not ours.
inline constexpr std::uintmax_t kMaxFileBytes = 32u << 20;

// Everything kept, as read at a start.
struct Contents {
  // Storage key → text, exactly as the page stores it.
  Json settings = Json::object();
  // False until the settings were first written: the page then brings over
  // what its own origin's storage still holds.
  bool settings_kept = false;
  Json thumbnail = nullptr;  // null: nothing kept
  Json animation = nullptr;
  // Files that could not be read, by the name they now have: "<name>.bad"
  // once moved aside.
  std::vector<std::string> set_aside;
  // Path → why it cannot be opened, for every file the sessions name that
  // is gone or unreadable now.
  Json missing = Json::object();
};

// Reads the three files from `folder`. Never fails: what cannot be read is
// set aside and left out.
Contents read_contents(const std::filesystem::path& folder);

// Replaces one slot's file as a whole (private file, flushed, renamed), so
// a reader, a crash or a second copy of the program writing at the same
// moment sees one complete file: the last whole write wins. The error is
// the user's Korean sentence.
std::expected<void, std::string> write_slot(const std::filesystem::path& folder, Slot slot,
                                            const Json& value);

// Keeps a copy of a slot's file as "<name>.bad" when the page found records
// in it it could not use: the next write replaces the file with what the
// page kept. Returns the copy's name. The error is the system's text.
std::expected<std::string, std::string> copy_aside(const std::filesystem::path& folder, Slot slot);

// Every file path a session names: photos and their stills, animation
// sources and the pictures of their scenes; each once, in the order first
// named.
std::vector<std::string> session_paths(const Json& thumbnail, const Json& animation);

}  // namespace quillo::store
