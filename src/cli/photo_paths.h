#pragma once
// The photo arguments of `export` and `animate`: a file stands for itself, a
// folder for the pictures in it.
#include <cstdio>
#include <expected>
#include <string>
#include <vector>

namespace quillo::cli {

// Files are kept as given and in their place. A folder is replaced by the
// files directly inside it whose ending names a picture (hidden ones left
// out), in the natural Korean order of their names; with `recursive`, each
// folder's pictures are followed by those of its sub-folders, in the same
// order (linked folders are not entered). The run's own output (the folder
// `export` writes into, the file `animate` writes) is never taken from a
// folder: a second run would read back what the first one wrote. One line
// per folder goes to `report`, naming how many pictures it gave. A folder
// with none, or one that cannot be read, is an error naming it.
std::expected<std::vector<std::string>, std::string> expand_photo_paths(
    const std::vector<std::string>& arguments, bool recursive, const std::string& own_output,
    std::FILE* report);

}  // namespace quillo::cli
