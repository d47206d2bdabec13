#include "bridge/json.h"

namespace quillo::bridge {

std::string to_wire(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quillo::bridge
