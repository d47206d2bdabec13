#include "animation/natural_order.h"

#include <algorithm>
#include <string_view>

#include "animation/name_collation.h"

namespace quillo::animation {

namespace {

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> natural_sort_by_name(std::vector<std::string> paths) {
  NameLess less = korean_name_order();
  // Without collation data the byte order of the names is the best left.
  if (!less) less = [](std::string_view a, std::string_view b) { return a < b; };
  std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
    return less(base_name(a), base_name(b));
  });
  return paths;
}

}  // namespace quillo::animation
