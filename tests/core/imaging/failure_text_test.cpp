/*
 * Checks that library_failure adds a library's own message in brackets after a Korean sentence,
 * trimming its outer whitespace and leaving the brackets out when nothing remains.
 */
#include "imaging/codecs/failure_text.h"

#include <gtest/gtest.h>

namespace quillo::imaging::codec {
namespace {

TEST(FailureText, LibraryWordsFollowTheSentenceOnlyWhenThereAreAny) {
  struct Case {
    const char* library;
    const char* text;
  };
  const Case cases[] = {
      {"crc error", "이미지 내용을 읽을 수 없습니다 (crc error)"},
      {"  Not a TIFF file\n", "이미지 내용을 읽을 수 없습니다 (Not a TIFF file)"},
      {"", "이미지 내용을 읽을 수 없습니다"},
      {" \n", "이미지 내용을 읽을 수 없습니다"},
  };
  for (const Case& c : cases) EXPECT_EQ(library_failure(c.library), c.text) << c.library;
  // A second argument replaces the default sentence; the bracketed part works the same.
  EXPECT_EQ(library_failure("unsupported codec", kUnsupportedText),
            "지원하지 않는 방식으로 저장된 이미지입니다 (unsupported codec)");
}

}  // namespace
}  // namespace quillo::imaging::codec
