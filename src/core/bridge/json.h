#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace quillo::bridge {

// Ordered so result records keep the key order their commands define.
using Json = nlohmann::ordered_json;

// Serialises for the wire. Invalid UTF-8 (from odd file names) is replaced
// rather than failing the whole reply.
std::string to_wire(const Json& value);

}  // namespace quillo::bridge
