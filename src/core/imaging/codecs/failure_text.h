#pragma once
// Why a picture could not be decoded, in the words the seller reads after
// "이미지 해석 실패: ". One sentence per cause, shared by every decoder; a codec
// library's own (English) words only ever follow in parentheses, for support.
#include <string>
#include <string_view>

namespace quillo::imaging::codec {

inline constexpr const char* kUnknownFormatText = "형식을 알 수 없는 파일입니다";
inline constexpr const char* kTruncatedText = "파일 끝이 잘렸습니다";
inline constexpr const char* kDamagedText = "파일이 손상되었습니다";
inline constexpr const char* kUnreadableText = "이미지 내용을 읽을 수 없습니다";
inline constexpr const char* kUnsupportedText = "지원하지 않는 방식으로 저장된 이미지입니다";
inline constexpr const char* kNoImageText = "이미지가 들어 있지 않습니다";
inline constexpr const char* kSizeLimitText = "이미지가 너무 큽니다";
// The picture would take more than one picture may (kMemoryLimit).
inline constexpr const char* kMemoryLimitText = "이미지가 너무 커서 메모리가 부족합니다";
// The machine itself refused an allocation.
inline constexpr const char* kOutOfMemoryText = "메모리가 부족합니다";

// `sentence`, then what the library said in parentheses when it said anything.
std::string library_failure(std::string_view library_text,
                            std::string_view sentence = kUnreadableText);

}  // namespace quillo::imaging::codec
