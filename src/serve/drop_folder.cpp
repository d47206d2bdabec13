/*
 * Receives dropped files piece by piece into a folder belonging to this process. DropFolder checks
 * the limits and the disk, creates a new file and hands out a DropWrite that owns it; the caller
 * appends the bytes and then calls finish() for the path to use or the refusal. A write abandoned
 * before finish() deletes its file. The folder is made on first need and deleted with its
 * DropFolder.
 */
#include "serve/drop_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "imaging/codecs/formats.h"
#include "platform/error_text.h"
#include "platform/new_file.h"
#include "platform/paths.h"
#include "serve/drop_name.h"
#include "serve/server.h"

namespace quillo::serve {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTooMany = "한 번에 넣을 수 있는 파일은 {limit}개까지입니다({count}개를 놓았습니다). 나누어 넣어 주세요.";
constexpr std::string_view kTooLarge = "{limit}가 넘는 파일은 넣을 수 없습니다";
constexpr std::string_view kDiskFull = "디스크 공간이 모자라 놓은 파일을 받을 수 없습니다 (필요 {need}, 남은 공간 {free})";
constexpr std::string_view kNotPicture = "사진 파일만 넣을 수 있습니다: ";
constexpr std::string_view kNoFolder = "놓은 파일을 둘 폴더를 만들 수 없습니다: ";
constexpr std::string_view kWriteFailed = "놓은 파일을 저장하지 못했습니다: ";
constexpr std::string_view kCutShort = "파일을 끝까지 받지 못했습니다: ";

constexpr unsigned kTooLargeStatus = 413;
constexpr unsigned kNoRoomStatus = 507;

// Replaces the first occurrence only and returns the text unchanged when the key is absent.
// Messages with two placeholders go through it twice.
std::string filled(std::string_view text, std::string_view key, const std::string& value) {
  std::string out(text);
  if (const auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

// Below 1 GiB the size is rounded up to whole MiB, so 1 byte reads "1MB" and only zero reads
// "0MB". From 1 GiB on it has one decimal: 1.5 GiB reads "1.5GB".
std::string size_text(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30)) {
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / (1ull << 30));
  } else {
    std::snprintf(text, sizeof text, "%lluMB",
                  static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20));
  }
  return text;
}

// "<process id>-<random>": the id tells a later session whether the folder's
// owner still runs.
std::uint64_t owner_of(const fs::path& folder) {
  const std::string name = platform::path_to_utf8(folder.filename());
  // Zero stands for "no owner known", and such folders are left alone: "1234-ab" gives 1234, while
  // "ab-1", "1234" and "-ab" give 0.
  std::uint64_t id = 0;
  for (char c : name) {
    if (c == '-') return id;
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return 0;
}

// Compares in blocks of 64 KiB. After a short last block the next read gets nothing from either
// file, which ends the loop as equal; two empty files are equal too. A file that cannot be opened
// counts as different.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary);
  std::ifstream y(b, std::ios::binary);
  if (!x || !y) return false;
  std::string p(1 << 16, '\0');
  std::string q(1 << 16, '\0');
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    const auto got = x.gcount();
    if (got != y.gcount()) return false;
    if (got == 0) return true;
    if (std::memcmp(p.data(), q.data(), static_cast<std::size_t>(got)) != 0) return false;
  }
}

}  // namespace

DropWrite::DropWrite(int descriptor, fs::path path, fs::path folder, std::string name, int number,
                     std::uint64_t size, std::string shown_name)
    : descriptor_(descriptor),
      path_(std::move(path)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      number_(number),
      expected_(size),
      shown_name_(std::move(shown_name)) {}

// Empties the source's descriptor and path, so its destructor neither closes the descriptor nor
// deletes the file that the new object now owns.
DropWrite::DropWrite(DropWrite&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::exchange(other.path_, {})),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      number_(other.number_),
      expected_(other.expected_),
      written_(other.written_),
      shown_name_(std::move(other.shown_name_)),
      error_(std::move(other.error_)),
      kept_(other.kept_) {}

DropWrite::~DropWrite() {
  if (!kept_) discard();
}

// May run more than once: the descriptor and the path are each cleared as they are used, so a
// second call does nothing.
void DropWrite::discard() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  if (!path_.empty()) {
    std::error_code ignored;
    fs::remove(std::exchange(path_, {}), ignored);
  }
}

// The first error sticks: later calls return false without writing, and finish() reports that
// reason. written_ never exceeds expected_, so the subtraction below cannot wrap.
bool DropWrite::append(std::string_view bytes) {
  if (!error_.empty() || descriptor_ < 0) return false;
  // More than announced would pass the checks made on the announced size.
  if (bytes.size() > expected_ - written_) {
    error_ = std::string(kCutShort) + shown_name_;
    return false;
  }
  while (!bytes.empty()) {
    // One call may write less than asked, so the loop goes on with the rest. The cap of 1 MiB
    // keeps the length within unsigned.
    const auto n = ::write(descriptor_, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 20)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = std::string(kWriteFailed) + platform::errno_text(errno);
      return false;
    }
    written_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<fs::path, DropRefusal> DropWrite::finish() {
  // Closing can report a write error that came late, so its result counts, unless an earlier error
  // is already noted.
  if (descriptor_ >= 0 && ::close(std::exchange(descriptor_, -1)) != 0 && error_.empty()) {
    error_ = std::string(kWriteFailed) + platform::errno_text(errno);
  }
  if (error_.empty() && written_ != expected_) error_ = std::string(kCutShort) + shown_name_;
  if (!error_.empty()) {
    discard();
    return std::unexpected(DropRefusal{kNoRoomStatus, error_});
  }
  // The same picture dropped again ends up as one file. With number 3, the files numbered 1 and 2
  // are compared, size first as that is cheap; on a match the new copy is deleted and the earlier
  // path returned.
  for (int n = 1; n < number_; ++n) {
    const fs::path earlier = folder_ / platform::path_from_utf8(numbered_drop_name(name_, n));
    std::error_code ec;
    if (fs::is_regular_file(earlier, ec) && fs::file_size(earlier, ec) == written_ && !ec &&
        same_bytes(earlier, path_)) {
      discard();
      kept_ = true;
      return earlier;
    }
  }
  kept_ = true;
  return path_;
}

DropFolder::DropFolder(fs::path parent, DropLimits limits, host::Grants& grants)
    : parent_(std::move(parent)), limits_(limits), grants_(grants) {}

DropFolder::~DropFolder() { remove_all(); }

std::expected<void, DropRefusal> DropFolder::check_space(std::uint64_t bytes) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder_.empty() ? parent_ : folder_, ec);
  // A disk that cannot say how full it is is let be: the writes will tell.
  if (ec) return {};
  // The first test keeps the subtraction from wrapping. With 10 GB free and 1 GB to spare, 9 GB
  // fits and anything larger is refused.
  if (space.available >= bytes && space.available - bytes >= limits_.spare_bytes) return {};
  std::string text = filled(kDiskFull, "{need}", size_text(bytes + limits_.spare_bytes));
  return std::unexpected(DropRefusal{kNoRoomStatus, filled(text, "{free}", size_text(space.available))});
}

// Judges a whole drop before any of its bytes arrive. It reserves nothing, so begin() checks size
// and space again for each file.
std::expected<void, DropRefusal> DropFolder::check_batch(std::size_t count, std::uint64_t largest,
                                                         std::uint64_t total) {
  if (count > limits_.batch_files) {
    const std::string text = filled(kTooMany, "{limit}", std::to_string(limits_.batch_files));
    return std::unexpected(DropRefusal{kTooLargeStatus, filled(text, "{count}", std::to_string(count))});
  }
  if (largest > limits_.file_bytes) {
    return std::unexpected(
        DropRefusal{kTooLargeStatus, filled(kTooLarge, "{limit}", size_text(limits_.file_bytes))});
  }
  if (auto made = ensure_folder(); !made) return made;
  return check_space(total);
}

// Does its work once and then returns at once, until remove_all() clears folder_.
std::expected<void, DropRefusal> DropFolder::ensure_folder() {
  if (!folder_.empty()) return {};
  if (parent_.empty()) return std::unexpected(DropRefusal{500, std::string(kNoFolder)});
  if (auto made = platform::make_private_folder(parent_); !made) {
    return std::unexpected(DropRefusal{500, std::string(kNoFolder) + made.error()});
  }
  std::error_code ec;
  // Clears away folders left by processes that no longer run. Failures are ignored, as leftovers
  // must not stop a new drop.
  for (fs::directory_iterator it(parent_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::uint64_t owner = owner_of(it->path());
    std::error_code ignored;
    if (owner != 0 && !platform::process_alive(owner) && !it->is_symlink(ignored)) {
      fs::remove_all(it->path(), ignored);
    }
  }
  const fs::path folder =
      parent_ / (std::to_string(platform::process_id()) + "-" + random_token().substr(0, 16));
  if (auto made = platform::make_private_folder(folder); !made) {
    return std::unexpected(DropRefusal{500, std::string(kNoFolder) + made.error()});
  }
  // Set only once the folder exists, so a failed attempt is tried afresh on the next call.
  folder_ = folder;
  return {};
}

// Refuses by name and size before touching the disk. The cleaned-up original name appears in
// messages; the file itself gets the stored name.
std::expected<DropWrite, DropRefusal> DropFolder::begin(std::string_view given, std::uint64_t size) {
  const std::string shown = platform::sanitize_utf8(std::string(given));
  const std::string name = stored_drop_name(given);
  if (!imaging::has_image_extension(name)) {
    return std::unexpected(DropRefusal{415, std::string(kNotPicture) + shown});
  }
  if (size > limits_.file_bytes) {
    return std::unexpected(DropRefusal{
        kTooLargeStatus, filled(kTooLarge, "{limit}", size_text(limits_.file_bytes)) + ": " + shown});
  }
  if (auto made = ensure_folder(); !made) return std::unexpected(made.error());
  if (auto room = check_space(size); !room) return std::unexpected(room.error());
  // Creating the file is also the test for a free name, so two writes cannot get the same one. An
  // empty result means the name is taken and the next number is tried; a real error ends the loop.
  for (int n = 1;; ++n) {
    const fs::path path = folder_ / platform::path_from_utf8(numbered_drop_name(name, n));
    auto created = platform::create_new_descriptor(path);
    if (!created) return std::unexpected(DropRefusal{500, std::string(kWriteFailed) + created.error()});
    if (!*created) continue;
    grants_.allow_read(path);
    return DropWrite(**created, path, folder_, name, n, size, shown);
  }
}

// Deletes only direct children of the current folder and silently ignores other paths. The
// comparison is by spelling, so pass the path as finish() returned it.
void DropFolder::release(const fs::path& path) {
  if (folder_.empty() || path.parent_path() != folder_ || !path.has_filename()) return;
  const std::string name = platform::path_to_utf8(path.filename());
  // "folder/.." has the right parent by spelling but names a different directory.
  if (name == "." || name == "..") return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Clearing folder_ lets a later drop start over with a new folder.
void DropFolder::remove_all() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace quillo::serve
