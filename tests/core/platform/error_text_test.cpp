/*
 * Checks that system error numbers turn into Korean sentences a user can read. A table of errno
 * values goes through errno_text directly and through error_text as a std::error_code, and both
 * must give the same text. Outside Windows, save_still is then driven into two paths that cannot
 * be written, to show that these sentences survive into its own error.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/picture.h"
#include "imaging/codecs/still_writer.h"
#include "platform/error_text.h"

namespace quillo::platform {
namespace {

namespace fs = std::filesystem;

TEST(ErrorText, CommonCausesAreSaidInKorean) {
  struct Case {
    int error;
    std::string text;
  };
  const Case cases[] = {
      {ENOENT, "파일이나 폴더가 없습니다"},
      {EACCES, "권한이 없습니다"},
      {EPERM, "권한이 없습니다"},
      {ENOSPC, "디스크 공간이 부족합니다"},
      {ENAMETOOLONG, "이름이 너무 깁니다"},
      {EISDIR, "일반 파일이 아닙니다"},
      {ENOTDIR, "경로 중간에 폴더가 아닌 파일이 있습니다"},
      {EROFS, "읽기 전용 저장소라 쓸 수 없습니다"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errno_text(c.error), c.text) << c.error;
    // std::errc enumerators carry the errno values themselves, so the cast turns ENOENT into
    // no_such_file_or_directory in the generic category.
    EXPECT_EQ(error_text(std::make_error_code(static_cast<std::errc>(c.error))), c.text);
  }
}

TEST(ErrorText, RareCausesKeepTheSystemsOwnWords) {
  for (const int error : {EIO, EMFILE, EXDEV}) {
    EXPECT_EQ(errno_text(error), std::generic_category().message(error));
  }
}

#ifndef _WIN32
// Through a real writer: the reason reaches the seller's sentence. (Windows
// calls an over-long name an invalid one, so the causes differ there.)
TEST(ErrorText, WritersSayWhyInKorean) {
  const fs::path dir = fs::temp_directory_path() / "quillo-error-text";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  const imaging::Picture picture = imaging::make_rgba(2, 2);

  // The name is 300 + 4 = 304 bytes, over the 255 that common Linux file systems allow for one
  // name.
  const auto too_long = imaging::save_still(picture, dir / (std::string(300, 'a') + ".png"), "png", 90);
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("이름이 너무 깁니다"), std::string::npos) << too_long.error();

  // "file" was written above as a regular file, so walking through it fails with ENOTDIR rather
  // than ENOENT.
  const auto under_file = imaging::save_still(picture, dir / "file" / "x" / "y.png", "png", 90);
  ASSERT_FALSE(under_file);
  EXPECT_NE(under_file.error().find("경로 중간에 폴더가 아닌 파일이 있습니다"), std::string::npos)
      << under_file.error();
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace quillo::platform
