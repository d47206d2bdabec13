#pragma once
#include <functional>
#include <string_view>

namespace quillo::animation {

// "a comes before b" for two file names in Korean order: digit runs compared
// as numbers, case and accents ignored. Empty when the system has no
// collation for Korean; callers then fall back to byte order.
using NameLess = std::function<bool(std::string_view, std::string_view)>;
NameLess korean_name_order();

}  // namespace quillo::animation
