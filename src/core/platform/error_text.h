#pragma once
#include <string>
#include <system_error>

namespace quillo::platform {

// What a seller reads after "파일 읽기 실패: " and the like: the common
// causes (missing file, no permission, full disk, not a regular file, name
// too long ...) in Korean, any other in the system's own words.
std::string error_text(const std::error_code& error);

// The same for a C runtime errno value.
std::string errno_text(int error);

}  // namespace quillo::platform
