#pragma once
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quillo::bridge {

// Ordered so result records keep the key order their commands define.
using Json = nlohmann::ordered_json;

// Serialises for the wire. Invalid UTF-8 (from odd file names) is replaced
// rather than failing the whole reply.
std::string to_wire(const Json& value);

// Far deeper than any request the page makes, far shallower than what the
// recursive walks over a tree (copy, compare, write) can take on a thread's
// stack.
inline constexpr int kMaxArgumentDepth = 64;

// A message from outside, parsed without ever building a tree deeper than
// `max_depth`: anything nested deeper is left out and `too_deep` is set, so
// the caller can refuse the call with its own error.
struct ParsedMessage {
  Json value;
  bool too_deep = false;
};
std::expected<ParsedMessage, std::string> parse_message(std::string_view text, int max_depth);

// The text of the refusal for a call whose arguments nest too deep.
std::string too_deep_message();

}  // namespace quillo::bridge
