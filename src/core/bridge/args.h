#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace quillo::bridge {

// Reads a command's arguments. A missing key or a value of the wrong JSON
// type gives the one argument error text, naming key and command and
// carrying the parser's message. Unknown keys are never looked at.
class Args {
 public:
  Args(std::string_view command, const Json& object);

  template <class T>
  std::expected<T, std::string> get(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return std::unexpected(missing(key));
    try {
      return value->get<T>();
    } catch (const std::exception& e) {
      return std::unexpected(invalid(key, e.what()));
    }
  }

  std::string_view command() const { return command_; }
  const Json& object() const { return object_; }

  // The argument error texts; RequestReader gives the same ones for values
  // nested deeper.
  std::string invalid(std::string_view key, std::string_view message) const;
  std::string missing(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;

  std::string command_;
  const Json& object_;
};

}  // namespace quillo::bridge
