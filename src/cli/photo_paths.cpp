#include "cli/photo_paths.h"

#include <filesystem>
#include <system_error>

#include "animation/natural_order.h"
#include "imaging/codecs/formats.h"
#include "platform/paths.h"

namespace quillo::cli {

namespace {

namespace fs = std::filesystem;

struct FolderListing {
  std::vector<std::string> pictures;
  std::vector<std::string> folders;
};

// How folders are walked in one run. `own_output` is empty while the output
// does not exist yet: nothing in a listing can be it then.
struct Walk {
  bool recursive = false;
  fs::path own_output;
};

// The text that path_from_utf8 turns back into this very file. A name that
// is not UTF-8 (say, from an archive made on an older system) is kept byte
// for byte, as it is when the shell expands a pattern, so it can still be
// read.
std::string argument_text(const fs::path& path) {
#ifdef _WIN32
  return platform::path_to_utf8(path);
#else
  return path.native();
#endif
}

bool is_own_output(const fs::path& path, const Walk& walk) {
  std::error_code error;
  return !walk.own_output.empty() && fs::equivalent(path, walk.own_output, error);
}

std::expected<FolderListing, std::string> list_folder(const fs::path& folder, const Walk& walk) {
  FolderListing listing;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = platform::path_to_utf8(path.filename());
    if (name.empty() || name.front() == '.') continue;
    std::error_code kind_error;
    if (it->is_symlink(kind_error) && it->is_directory(kind_error)) continue;
    if (it->is_directory(kind_error)) {
      if (!is_own_output(path, walk)) listing.folders.push_back(argument_text(path));
    } else if (imaging::has_image_extension(name) && it->is_regular_file(kind_error) &&
               !is_own_output(path, walk)) {
      listing.pictures.push_back(argument_text(path));
    }
  }
  if (error) {
    return std::unexpected("폴더를 읽을 수 없습니다: " + platform::path_to_utf8(folder) + " (" +
                           error.message() + ")");
  }
  listing.pictures = animation::natural_sort_by_name(std::move(listing.pictures));
  listing.folders = animation::natural_sort_by_name(std::move(listing.folders));
  return listing;
}

std::expected<void, std::string> add_folder(const fs::path& folder, const Walk& walk,
                                            std::vector<std::string>& out) {
  auto listing = list_folder(folder, walk);
  if (!listing) return std::unexpected(listing.error());
  out.insert(out.end(), listing->pictures.begin(), listing->pictures.end());
  if (!walk.recursive) return {};
  for (const std::string& sub : listing->folders) {
    if (auto added = add_folder(platform::path_from_utf8(sub), walk, out); !added) return added;
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> expand_photo_paths(
    const std::vector<std::string>& arguments, bool recursive, const std::string& own_output,
    std::FILE* report) {
  Walk walk{recursive, {}};
  std::error_code missing;
  if (!own_output.empty() && fs::exists(platform::path_from_utf8(own_output), missing)) {
    walk.own_output = platform::path_from_utf8(own_output);
  }
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    const fs::path path = platform::path_from_utf8(argument);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      paths.push_back(argument);
      continue;
    }
    std::vector<std::string> pictures;
    if (auto added = add_folder(path, walk, pictures); !added) {
      return std::unexpected(added.error());
    }
    if (pictures.empty()) {
      return std::unexpected("폴더에 사진이 없습니다: " + argument);
    }
    std::fprintf(report, "폴더 %s: 사진 %zu장\n", argument.c_str(), pictures.size());
    paths.insert(paths.end(), pictures.begin(), pictures.end());
  }
  return paths;
}

}  // namespace quillo::cli
