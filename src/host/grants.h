#pragma once
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace quillo::host {

// What the page of a loopback host may reach on disk in this session. The
// token that opens the commands is a secret of one browser tab; should it
// ever leak, it opens no more than the seller already showed the page:
// pictures the seller picked (or the core made from them), and folders a
// dialog pointed at for output. The command line grants nothing and needs
// nothing: it never goes through here.
//
// Paths are compared after every link is followed and every "." and ".."
// is gone, so a link inside a picked folder that leads elsewhere is judged
// by where it leads. On Windows the comparison ignores case and the "\\?\"
// long-path forms.
class Grants {
 public:
  // A picture file the seller picked, dropped or had restored from an
  // earlier session, or a folder the core fills (its picture cache): the
  // page may show the file, or any picture under the folder.
  void allow_read(const std::filesystem::path& path);
  // A folder the seller chose for output (a folder dialog, the folder of a
  // save dialog's answer, or the stored output folder): the page may have
  // files written anywhere under it, and show the pictures written there.
  void allow_write(const std::filesystem::path& folder);
  // Never reachable, whatever folder holding it was granted: the program's
  // own data folder.
  void deny(const std::filesystem::path& folder);

  // A picture (by its extension) inside something granted.
  bool may_read(const std::filesystem::path& file) const;
  // A file or folder to be written inside a folder granted for writing.
  bool may_write(const std::filesystem::path& target) const;
  // A file or folder to hand to the system's opener or file manager: one
  // inside something granted, of any type (the chosen output folder).
  bool may_open(const std::filesystem::path& target) const;

  // Resolved paths. A restored session grants hundreds of files, and the
  // picture route asks for each one shown: their texts make adding one
  // again, and finding a granted file itself, a single look-up.
  struct PathList {
    std::vector<std::filesystem::path> paths;
    std::unordered_set<std::filesystem::path::string_type> texts;
  };

 private:
  mutable std::mutex mutex_;
  PathList readable_;
  PathList writable_;
  PathList denied_;
};

// The form paths are compared in: absolute, links followed, without "." and
// "..", on Windows without the "\\?\" prefix. Empty for a relative path or
// one the system cannot resolve.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// True when `path` is `root` or lies under it (both resolved); on Windows,
// letters compare without regard to case.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quillo::host
