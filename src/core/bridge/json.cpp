#include "bridge/json.h"

namespace quillo::bridge {

std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<ParsedMessage, std::string> parse_message(std::string_view text, int max_depth) {
  ParsedMessage parsed;
  // The parser itself keeps its nesting on the heap; only the tree it
  // builds is walked recursively later, so deep values are dropped here
  // before they exist.
  const auto keep = [&](int depth, Json::parse_event_t event, Json&) {
    if (depth <= max_depth) return true;
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      parsed.too_deep = true;
    }
    return false;
  };
  try {
    parsed.value = Json::parse(text, keep);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return parsed;
}

std::string too_deep_message() {
  return "nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
}

}  // namespace quillo::bridge
