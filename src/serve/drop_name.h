#pragma once
#include <string>
#include <string_view>

namespace quillo::serve {

// The name a dropped file is kept under: the seller's own name wherever the
// file systems of both platforms can hold it safely. Only the last element
// of whatever path it carries is kept; characters that Windows forbids and
// control characters become "_"; leading blanks and trailing blanks and
// dots go (Windows drops them itself); device names (CON, NUL, COM1, ...)
// get a "_" in front; a long name is cut before its extension. Empty when
// nothing usable remains. UTF-8 in and out; invalid bytes are replaced.
std::string stored_drop_name(std::string_view given);

// The n-th name for one that is taken (n from 2): "a.jpg" gives "a (2).jpg",
// as exported files are numbered; 1 gives the name itself.
std::string numbered_drop_name(const std::string& name, int n);

}  // namespace quillo::serve
