#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/grants.h"

namespace quillo::serve {

// How much one drop may bring in.
struct DropLimits {
  std::uint64_t file_bytes = 1ull << 30;
  std::size_t batch_files = 2000;
  // Left free on the disk after a drop, for the exports that follow it.
  std::uint64_t spare_bytes = 512ull << 20;
};

// A drop refused, with the HTTP status and the seller's text.
struct DropRefusal {
  unsigned status;
  std::string text;
};

// One dropped file on its way to disk. Unless it is finished, the part
// written is removed when it goes.
class DropWrite {
 public:
  DropWrite(DropWrite&& other) noexcept;
  DropWrite& operator=(DropWrite&&) = delete;
  ~DropWrite();

  // False from the first failed write on; the rest is then ignored.
  bool append(std::string_view bytes);
  // The path the page uses from now on: this file, or an identical copy
  // already kept under the same name (the same photo dropped again), so
  // that the workspaces see one photo and not two.
  std::expected<std::filesystem::path, DropRefusal> finish();

 private:
  friend class DropFolder;
  DropWrite(int descriptor, std::filesystem::path path, std::filesystem::path folder,
            std::string name, int number, std::uint64_t size, std::string shown_name);
  void discard();

  int descriptor_;
  std::filesystem::path path_;
  std::filesystem::path folder_;
  std::string name_;  // as stored, before numbering
  int number_;
  std::uint64_t expected_;
  std::uint64_t written_ = 0;
  std::string shown_name_;
  std::string error_;
  bool kept_ = false;
};

// The private folder of one session's dropped files: readable by this user
// alone (mode 0700 on Linux, in the user's own temporary folder on
// Windows), made at the first drop, emptied and removed when the session
// ends, or file by file when a photo leaves the page's lists. Folders that
// a session which did not end cleanly left behind go at the next one's
// first drop. Used from the server's one request thread.
class DropFolder {
 public:
  // `parent` holds every session's folder; `grants` learns each stored file.
  DropFolder(std::filesystem::path parent, DropLimits limits, host::Grants& grants);
  ~DropFolder();
  DropFolder(const DropFolder&) = delete;
  DropFolder& operator=(const DropFolder&) = delete;

  // Before any byte is sent: too many files, one too large, or more than the
  // disk can take are refused.
  std::expected<void, DropRefusal> check_batch(std::size_t count, std::uint64_t largest,
                                               std::uint64_t total);
  // A new file under the given name (made safe, numbered when taken) that
  // will hold `size` bytes.
  std::expected<DropWrite, DropRefusal> begin(std::string_view name, std::uint64_t size);
  // Removes one stored file; anything outside the folder is left alone.
  void release(const std::filesystem::path& path);
  void remove_all();

  // Empty until the first drop.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::expected<void, DropRefusal> ensure_folder();
  std::expected<void, DropRefusal> check_space(std::uint64_t bytes);

  std::filesystem::path parent_;
  DropLimits limits_;
  host::Grants& grants_;
  std::filesystem::path folder_;
};

}  // namespace quillo::serve
