/*
 * Turns error codes into short Korean phrases that callers append to their own prefixes. On
 * Windows, system codes are looked up first in their own table; whatever remains is mapped to a
 * portable condition and looked up there. A code found in neither table falls back to the
 * library's own message.
 */
#include "platform/error_text.h"

#include <optional>
#include <string_view>

#include "platform/paths.h"

namespace quillo::platform {

namespace {

constexpr std::string_view kMissing = "파일이나 폴더가 없습니다";
constexpr std::string_view kNoPermission = "권한이 없습니다";
constexpr std::string_view kDiskFull = "디스크 공간이 부족합니다";
constexpr std::string_view kNameTooLong = "이름이 너무 깁니다";
constexpr std::string_view kReadOnly = "읽기 전용 저장소라 쓸 수 없습니다";
constexpr std::string_view kFileInPath = "경로 중간에 폴더가 아닌 파일이 있습니다";
// This phrase and the next are reached only through the Windows table.
constexpr std::string_view kInUse = "다른 프로그램이 파일을 쓰고 있습니다";
constexpr std::string_view kBadName = "이름에 쓸 수 없는 글자가 있습니다";

std::optional<std::string_view> portable_text(const std::error_condition& condition) {
  // Values of another category may reuse the same numbers with other meanings, so only generic
  // ones may be read as std::errc.
  if (condition.category() != std::generic_category()) return std::nullopt;
  switch (static_cast<std::errc>(condition.value())) {
    case std::errc::no_such_file_or_directory:
      return kMissing;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return kNoPermission;
    case std::errc::no_space_on_device:
      return kDiskFull;
    case std::errc::filename_too_long:
      return kNameTooLong;
    case std::errc::is_a_directory:
      return kNotRegularFile;
    case std::errc::read_only_file_system:
      return kReadOnly;
    case std::errc::not_a_directory:
      return kFileInPath;
    default:
      return std::nullopt;
  }
}

#ifdef _WIN32
// The system's own codes, for calls that report them rather than errno.
std::optional<std::string_view> windows_text(int code) {
  switch (code) {
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
      return kMissing;
    case 5:    // ERROR_ACCESS_DENIED
      return kNoPermission;
    case 19:   // ERROR_WRITE_PROTECT
      return kReadOnly;
    case 32:   // ERROR_SHARING_VIOLATION
    case 33:   // ERROR_LOCK_VIOLATION
      return kInUse;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return kDiskFull;
    case 123:  // ERROR_INVALID_NAME
      return kBadName;
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return kNameTooLong;
    default:
      return std::nullopt;
  }
}
#endif

}  // namespace

std::string error_text(const std::error_code& error) {
#ifdef _WIN32
  // The category decides how the number reads: 5 is access denied as a Windows code but EIO as an
  // errno value. Windows codes without an entry go on to the portable lookup.
  if (error.category() == std::system_category()) {
    if (const auto text = windows_text(error.value())) return std::string(*text);
  }
#endif
  // The default condition translates a system code to its portable equivalent where the library
  // knows one, so both kinds of code can share one table.
  if (const auto text = portable_text(error.default_error_condition())) return std::string(*text);
  return error.message();
}

// Tagged as generic because errno holds POSIX values; as system codes, Windows would look them up
// in the wrong table. ENOSPC, for example, arrives at the disk-full phrase through portable_text.
std::string errno_text(int error) { return error_text(std::error_code(error, std::generic_category())); }

}  // namespace quillo::platform
