/*
 * Finds top-level argument keys and words the errors for bad or missing ones; arguments that are
 * not an object behave as an object without keys.
 */
#include "bridge/args.h"

namespace quillo::bridge {

// Only the name is copied; `object` must outlive this Args.
Args::Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

const Json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

std::string Args::invalid(std::string_view key, std::string_view message) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(message);
}

std::string Args::missing(std::string_view key) const {
  return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

}  // namespace quillo::bridge
