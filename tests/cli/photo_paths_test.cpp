// What a folder given to `export` or `animate` stands for, in what order, and
// what the run is told about it. Only names and kinds matter here, so the
// "pictures" are empty files.
#include "cli/photo_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/thumbs/export_fixtures.h"

namespace quillo::cli {
namespace {

using thumbs::export_fixtures::ScratchDir;
namespace fs = std::filesystem;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream{path};
}

struct Expanded {
  std::vector<std::string> paths;  // relative to the scratch folder
  std::string error;
  std::string report;
};

Expanded expand(const fs::path& root, const std::vector<std::string>& arguments, bool recursive,
                const std::string& own_output = "") {
  std::vector<std::string> absolute;
  for (const std::string& argument : arguments) absolute.push_back((root / argument).string());
  std::FILE* report = std::tmpfile();
  const auto paths = expand_photo_paths(
      absolute, recursive, own_output.empty() ? "" : (root / own_output).string(), report);
  Expanded result;
  std::rewind(report);
  for (int c; (c = std::fgetc(report)) != EOF;) result.report.push_back(static_cast<char>(c));
  std::fclose(report);
  if (!paths) {
    result.error = paths.error();
    return result;
  }
  for (const std::string& path : *paths) {
    result.paths.push_back(fs::relative(path, root).generic_string());
  }
  return result;
}

// Names the page would order differently from a byte sort: digit runs,
// case, Hangul before Latin letters; with endings in any case.
void lay_out(const fs::path& root) {
  for (const char* name :
       {"shop/사진10.png", "shop/사진2.JPG", "shop/Zebra.webp", "shop/가방.heic", "shop/apple.gif",
        "shop/.숨김.png", "shop/메모.txt", "shop/sub10/b.png", "shop/sub2/a.png",
        "shop/sub2/deeper/c.png", "shop/빈폴더/메모.txt", "loose.png"}) {
    touch(root / name);
  }
}

TEST(PhotoPaths, FolderPicturesInThePagesOrder) {
  ScratchDir dir("photo-paths-order");
  lay_out(dir.path());
  const std::vector<std::string> direct = {"shop/가방.heic", "shop/사진2.JPG", "shop/사진10.png",
                                           "shop/apple.gif", "shop/Zebra.webp"};

  const Expanded flat = expand(dir.path(), {"shop"}, false);
  EXPECT_EQ(flat.paths, direct) << flat.error;

  // Each folder's own pictures first, then its sub-folders in the same order.
  std::vector<std::string> deep = direct;
  deep.insert(deep.end(), {"shop/sub2/a.png", "shop/sub2/deeper/c.png", "shop/sub10/b.png"});
  const Expanded recursive = expand(dir.path(), {"shop"}, true);
  EXPECT_EQ(recursive.paths, deep) << recursive.error;
  EXPECT_NE(recursive.report.find("shop: 사진 8장\n"), std::string::npos) << recursive.report;
}

TEST(PhotoPaths, FilesKeepTheirPlaceBesideFolders) {
  ScratchDir dir("photo-paths-mixed");
  lay_out(dir.path());
  // A file is taken as given, whatever its ending: the export names what it
  // could not read.
  const Expanded mixed =
      expand(dir.path(), {"shop/메모.txt", "shop/sub2", "loose.png", "missing.png"}, false);
  EXPECT_EQ(mixed.paths, (std::vector<std::string>{"shop/메모.txt", "shop/sub2/a.png", "loose.png",
                                                   "missing.png"}))
      << mixed.error;
  EXPECT_NE(mixed.report.find("sub2: 사진 1장\n"), std::string::npos) << mixed.report;
}

TEST(PhotoPaths, FoldersWithoutPicturesAreNamed) {
  ScratchDir dir("photo-paths-empty");
  lay_out(dir.path());
  fs::create_directories(dir.path() / "empty");
  touch(dir.path() / "nested/inner/x.png");
  // Pictures only in a sub-folder do not count unless the walk goes down.
  for (const auto& [folder, recursive] :
       {std::pair{"empty", true}, std::pair{"shop/빈폴더", false}, std::pair{"nested", false}}) {
    SCOPED_TRACE(folder);
    const Expanded none = expand(dir.path(), {"loose.png", folder}, recursive);
    EXPECT_TRUE(none.paths.empty());
    EXPECT_NE(none.error.find("폴더에 사진이 없습니다"), std::string::npos) << none.error;
    EXPECT_NE(none.error.find(folder), std::string::npos) << none.error;
  }
}

TEST(PhotoPaths, LinkedFoldersAndTheOutputAreNotEntered) {
  ScratchDir dir("photo-paths-links");
  lay_out(dir.path());
  // A link back up would list the same pictures without end.
  fs::create_directory_symlink(dir.path() / "shop", dir.path() / "shop/sub2/up");
  touch(dir.path() / "shop/out/sq_사진2.png");
  touch(dir.path() / "shop/out/sub/sq_a.png");

  const Expanded walked = expand(dir.path(), {"shop/sub2"}, true, "shop/out");
  EXPECT_EQ(walked.paths, (std::vector<std::string>{"shop/sub2/a.png", "shop/sub2/deeper/c.png"}))
      << walked.error;

  const Expanded output_left_out = expand(dir.path(), {"shop"}, true, "shop/out");
  EXPECT_EQ(output_left_out.paths.size(), 8u) << output_left_out.error;
  for (const std::string& path : output_left_out.paths) {
    EXPECT_EQ(path.find("shop/out/"), std::string::npos) << path;
  }

  // The animation being rebuilt is not one of its own frames.
  const Expanded own_file = expand(dir.path(), {"shop"}, false, "shop/apple.gif");
  EXPECT_EQ(own_file.paths, (std::vector<std::string>{"shop/가방.heic", "shop/사진2.JPG",
                                                      "shop/사진10.png", "shop/Zebra.webp"}))
      << own_file.error;
}

#ifndef _WIN32
// A name in an older Korean code page, as unpacked from an archive, is not
// UTF-8; it must reach the export as the bytes that open the file.
TEST(PhotoPaths, NamesThatAreNotUtf8StillOpen) {
  ScratchDir dir("photo-paths-bytes");
  touch(dir.path() / "old" / "\xbb\xe7\xc1\xf8.png");
  touch(dir.path() / "old" / "새.png");
  const Expanded found = expand(dir.path(), {"old"}, false);
  ASSERT_EQ(found.paths.size(), 2u) << found.error;
  for (const std::string& path : found.paths) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / path)) << path;
  }
}
#endif

}  // namespace
}  // namespace quillo::cli
