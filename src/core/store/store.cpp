#include "store/store.h"

#include <cstdio>
#include <system_error>
#include <unordered_set>

#include "imaging/temp_output.h"
#include "platform/paths.h"

namespace quillo::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWriteFailed = "작업 내용을 저장하지 못했습니다: ";
constexpr std::string_view kReadFailed = "파일 읽기 실패: ";

struct SlotName {
  Slot slot;
  std::string_view name;
  std::string_view file;
};
constexpr SlotName kSlots[] = {
    {Slot::Settings, "settings", "settings.json"},
    {Slot::ThumbnailSession, "thumbnail", "session-thumbnail.json"},
    {Slot::AnimationSession, "animation", "session-animation.json"},
};

// What one file holds. A file that is there but cannot be read whole, or
// is larger than any of ours, is not readable.
struct Raw {
  bool present = false;
  bool readable = false;
  std::string text;
};

Raw read_raw(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return {};
  auto opened = platform::open_regular_file(file);
  if (!opened) return {true, false, {}};
  std::FILE* in = *opened;
  Raw raw{true, true, {}};
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    if (raw.text.size() + n > kMaxFileBytes) {
      raw.readable = false;
      break;
    }
    raw.text.append(buffer, n);
  }
  if (std::ferror(in)) raw.readable = false;
  std::fclose(in);
  return raw;
}

// Moves an unreadable file out of the way, so the next start does not
// stumble over it again and the seller can still hand it to someone who
// can rescue it. An older ".bad" gives way to the newer one. Names the
// file where it now is (where it was, when it could not be moved).
void set_aside(const fs::path& file, std::vector<std::string>& set_aside) {
  fs::path bad = file;
  bad += ".bad";
  const bool moved = platform::replace_file(file, bad).has_value();
  set_aside.push_back(platform::path_to_utf8((moved ? bad : file).filename()));
}

bool well_formed(Slot slot, const Json& value) {
  if (!value.is_object()) return false;
  if (slot != Slot::Settings) return true;
  for (const auto& [key, text] : value.items()) {
    if (!text.is_string()) return false;
  }
  return true;
}

// The slot's value, or null when there is none; a file that is there but
// is not a readable record of its slot is set aside.
Json read_slot(const fs::path& folder, Slot slot, std::vector<std::string>& aside, bool& present) {
  const fs::path file = slot_file(folder, slot);
  Raw raw = read_raw(file);
  present = raw.present;
  if (!raw.present) return nullptr;
  if (raw.readable) {
    auto parsed = bridge::parse_message(raw.text, bridge::kMaxArgumentDepth);
    if (parsed && !parsed->too_deep && well_formed(slot, parsed->value)) {
      return std::move(parsed->value);
    }
  }
  set_aside(file, aside);
  return nullptr;
}

// A session names most files several times (a photo, its source and its
// scenes); each is checked, and granted, once.
void add_string(const Json& record, std::string_view key, std::vector<std::string>& out,
                std::unordered_set<std::string>& seen) {
  if (!record.is_object()) return;
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return;
  const std::string& path = found->get_ref<const std::string&>();
  if (!path.empty() && seen.insert(path).second) out.push_back(path);
}

const Json& list_in(const Json& record, std::string_view key) {
  static const Json kNone = Json::array();
  if (!record.is_object()) return kNone;
  const auto found = record.find(key);
  return found != record.end() && found->is_array() ? *found : kNone;
}

// Why a kept path cannot be used now, in the words the photo probe uses,
// or nullopt when it opens.
std::optional<std::string> why_unusable(const std::string& path) {
  auto opened = platform::open_regular_file(platform::path_from_utf8(path));
  if (!opened) return std::string(kReadFailed) + opened.error();
  std::fclose(*opened);
  return std::nullopt;
}

}  // namespace

std::optional<Slot> slot_named(std::string_view name) {
  for (const SlotName& s : kSlots) {
    if (s.name == name) return s.slot;
  }
  return std::nullopt;
}

fs::path slot_file(const fs::path& folder, Slot slot) {
  for (const SlotName& s : kSlots) {
    if (s.slot == slot) return folder / s.file;
  }
  return {};
}

std::vector<std::string> session_paths(const Json& thumbnail, const Json& animation) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (const Json& photo : list_in(thumbnail, "photos")) {
    add_string(photo, "path", paths, seen);
    add_string(photo, "stillPath", paths, seen);
  }
  const Json& project =
      animation.is_object() && animation.contains("project") ? animation["project"] : Json();
  for (const Json& source : list_in(project, "sources")) {
    add_string(source, "path", paths, seen);
    add_string(source, "thumb", paths, seen);
  }
  for (const Json& scene : list_in(project, "scenes")) {
    add_string(scene, "src", paths, seen);
    add_string(scene, "thumb", paths, seen);
  }
  return paths;
}

Contents read_contents(const fs::path& folder) {
  Contents contents;
  if (folder.empty()) return contents;
  // Private files of writers that were killed mid-write.
  imaging::remove_dead_leftovers(folder);
  bool present = false;
  Json settings = read_slot(folder, Slot::Settings, contents.set_aside, present);
  // A file set aside counts as kept: what the page's own storage holds may
  // be older than what was lost, and must not come back over it.
  contents.settings_kept = present;
  if (settings.is_object()) contents.settings = std::move(settings);
  contents.thumbnail = read_slot(folder, Slot::ThumbnailSession, contents.set_aside, present);
  contents.animation = read_slot(folder, Slot::AnimationSession, contents.set_aside, present);
  for (const std::string& path : session_paths(contents.thumbnail, contents.animation)) {
    if (auto why = why_unusable(path)) contents.missing[path] = *why;
  }
  return contents;
}

std::expected<std::string, std::string> copy_aside(const fs::path& folder, Slot slot) {
  const fs::path file = slot_file(folder, slot);
  fs::path bad = file;
  bad += ".bad";
  std::error_code ec;
  fs::copy_file(file, bad, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(ec.message());
  return platform::path_to_utf8(bad.filename());
}

std::expected<void, std::string> write_slot(const fs::path& folder, Slot slot, const Json& value) {
  if (folder.empty()) return std::unexpected(std::string(kWriteFailed) + "사용자 폴더가 없습니다");
  if (!well_formed(slot, value)) return std::unexpected(std::string(kWriteFailed) + "형식 오류");
  std::error_code ec;
  fs::create_directories(folder, ec);
  auto temp = imaging::TempOutput::create_kept(slot_file(folder, slot), bridge::to_wire(value));
  if (!temp) return std::unexpected(std::string(kWriteFailed) + temp.error());
  if (auto placed = temp->place(); !placed) {
    return std::unexpected(std::string(kWriteFailed) + placed.error());
  }
  return {};
}

}  // namespace quillo::store
