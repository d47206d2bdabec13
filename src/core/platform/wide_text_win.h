#pragma once
#include <string>
#include <string_view>

namespace quillo::platform {

// UTF-8 <-> UTF-16 for the wide system calls. Invalid input (unpaired
// surrogates, broken UTF-8) becomes U+FFFD instead of failing.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace quillo::platform
