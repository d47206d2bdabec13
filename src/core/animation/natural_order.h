#pragma once
#include <string>
#include <vector>

namespace quillo::animation {

// Orders photo paths by their base names the way the animation workspace
// does: Korean collation, digit runs compared as numbers, case and accents
// ignored, folders ignored. Names that compare equal keep their order.
std::vector<std::string> natural_sort_by_name(std::vector<std::string> paths);

}  // namespace quillo::animation
