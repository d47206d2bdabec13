#pragma once
#include <expected>
#include <optional>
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

  // Absent and null both mean "no value given".
  std::expected<std::optional<std::string>, std::string> get_optional_string(
      std::string_view key) const;

  std::string_view command() const { return command_; }

  // The argument error text, for commands that validate a record's fields
  // beyond what the JSON types say (a curve entry out of range, say).
  std::string invalid(std::string_view key, std::string_view message) const;

 private:
  const Json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;

  std::string command_;
  const Json& object_;
};

}  // namespace quillo::bridge
