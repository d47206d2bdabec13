#pragma once
// Case tables under tests/cases that the page's tests read as well, so a rule
// the core and the page both implement cannot drift between the two.

#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace quillo::testing {

inline nlohmann::json load_cases(const std::string& name) {
  std::ifstream in(std::string(QUILLO_CASES) + "/" + name + ".json");
  if (!in) throw std::runtime_error("no case table " + name);
  return nlohmann::json::parse(in);
}

}  // namespace quillo::testing
