/*
 * Gives a writer a uniquely named file beside its destination, then moves it there or deletes it.
 * Creation makes the folder and the file; the caller fills the file and calls one of the place
 * methods, and the destructor removes whatever was not placed. One flag, done_, records whether
 * the object still has a file to clean up. The process id inside each name lets a later sweep
 * recognise files whose writer is no longer running.
 */
#include "imaging/temp_output.h"

#include <atomic>
#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/error_text.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderFailed = "폴더 생성 실패: ";
constexpr const char* kFileFailed = "파일 생성 실패: ";
constexpr std::string_view kPrefix = ".quillo-";
constexpr std::string_view kSuffix = ".part";

// The process id separates running processes and the counter separates calls within one, giving
// names such as ".quillo-4242-0.part". Relaxed order is enough because only the uniqueness of the
// number matters.
std::string private_name() {
  static std::atomic<std::uint64_t> counter{0};
  return std::string(kPrefix) + std::to_string(platform::process_id()) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + std::string(kSuffix);
}

// The writer's process id in ".quillo-<pid>-<n>.part", or 0.
std::uint64_t writer_of(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return 0;
  name.remove_prefix(kPrefix.size());
  std::uint64_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // ".quillo-4242-7.part" yields 4242; a missing or overflowing number yields 0. Reading *end
  // stays within the name, as the suffix is still there and parsing stops at its dot at the
  // latest.
  if (error != std::errc() || end == name.data() || *end != '-') return 0;
  return pid;
}

}  // namespace

TempOutput::TempOutput(fs::path final_path, fs::path temp)
    : final_(std::move(final_path)), temp_(std::move(temp)) {}

TempOutput::TempOutput(TempOutput&& other) noexcept
    : final_(std::move(other.final_)), temp_(std::move(other.temp_)), done_(other.done_) {
  // The moved-from object must not delete the file that now belongs to the new one.
  other.done_ = true;
}

TempOutput::~TempOutput() {
  if (!done_) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
  }
}

std::expected<TempOutput, std::string> TempOutput::create(const fs::path& final_path) {
  return create_holding(final_path, {}, false, platform::Durability::Cached);
}

std::expected<TempOutput, std::string> TempOutput::create_kept(const fs::path& final_path,
                                                               std::string_view content) {
  return create_holding(final_path, content, true, platform::Durability::Synced);
}

std::expected<TempOutput, std::string> TempOutput::create_holding(
    const fs::path& final_path, std::string_view content, bool owner_only,
    platform::Durability durability) {
  const fs::path folder = final_path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Another writer may have made it meanwhile; that counts as made.
    if (ec && !fs::is_directory(folder)) return std::unexpected(kFolderFailed + platform::error_text(ec));
  }
  // Uses the destination's own folder, so that placing the file need not cross to another file
  // system.
  fs::path temp = folder / private_name();
  if (auto made = platform::create_new_file(temp, content, owner_only, durability); !made) {
    return std::unexpected(kFileFailed + made.error());
  }
  // The object is built only once the file exists, so a failed creation never leads the destructor
  // to delete anything.
  return TempOutput(final_path, std::move(temp));
}

std::expected<void, std::string> TempOutput::place() {
  if (auto placed = platform::replace_file(temp_, final_); !placed) return placed;
  // Set only on success; after a failed move the destructor still removes the private file.
  done_ = true;
  return {};
}

std::expected<void, std::string> TempOutput::place_if_absent() {
  if (auto placed = platform::place_unless_present(temp_, final_); !placed) return placed;
  done_ = true;
  return {};
}

// Looks at this folder only, not at subfolders, and stops quietly at the first listing error.
// Names that don't parse are skipped, and deletion errors are ignored.
void remove_dead_leftovers(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::uint64_t writer = writer_of(platform::path_to_utf8(it->path().filename()));
    if (writer == 0 || platform::process_alive(writer)) continue;
    std::error_code ignored;
    // A folder that happens to carry a matching name is left in place.
    if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
  }
}

}  // namespace quillo::imaging
