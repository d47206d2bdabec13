#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/args.h"
#include "bridge/json.h"

namespace quillo::bridge {

// Reads a command's arguments however deeply they nest, knowing where it
// stands: a bad value anywhere gives the argument error of its top-level key,
// with the path of that value ("items[3].crops.1:1.w") in the message.
//
// The first error wins and sticks: later reads return empty values and
// touch nothing, so a reader is written as straight-line code and checked
// once at the end, and the first bad key in reading order decides the reply.
//
//   RequestReader r(args);
//   request.width = r.u32("width");
//   request.frames = r.list("frames", read_frame);
//   if (!r) return std::unexpected(r.error());
//
// A reader handed to a callback points into its parent; it lives only for
// that call.
class RequestReader {
 public:
  // The argument object itself; a non-object has no keys.
  explicit RequestReader(const Args& args);

  explicit operator bool() const { return !state_->error; }
  // The argument error text; empty while nothing has failed.
  const std::string& error() const;
  // The value read, or the error if anything failed.
  template <class T>
  std::expected<std::decay_t<T>, std::string> result(T&& value) const {
    if (state_->error) return std::unexpected(*state_->error);
    return std::forward<T>(value);
  }

  // The value at hand.
  std::string string() const;
  double number() const;
  std::uint32_t u32() const;
  std::uint8_t u8() const;

  // A required field of the object at hand; a missing one is an error.
  std::string string(std::string_view key) const { return field(key).string(); }
  double number(std::string_view key) const { return field(key).number(); }
  std::uint32_t u32(std::string_view key) const { return field(key).u32(); }
  std::uint8_t u8(std::string_view key) const { return field(key).u8(); }

  // Optional fields: absent and null both mean "not given".
  std::optional<std::string> optional_string(std::string_view key) const;
  std::optional<double> optional_number(std::string_view key) const;
  std::optional<bool> optional_bool(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  // An optional string that must also pass `valid`; `what` names the form
  // it takes in the error ("a colour #rrggbb").
  std::optional<std::string> optional_string(std::string_view key, bool (*valid)(std::string_view),
                                             std::string_view what) const;

  // A nested object, read by read(const RequestReader&). A reader that asks
  // for a field of a non-object fails there anyway; as_object is for one
  // whose fields are all optional.
  template <class Read>
  auto object(std::string_view key, Read read) const {
    return field(key).as_object(read);
  }
  template <class Read>
  auto as_object(Read read) const -> std::invoke_result_t<Read, const RequestReader&> {
    if (!expect(is_object(), "an object")) return {};
    return read(*this);
  }

  // An array, each element read by read_one(const RequestReader&).
  template <class Read>
  auto list(std::string_view key, Read read_one) const {
    return field(key).as_list(read_one);
  }
  // The same, an empty list when absent or null.
  template <class Read>
  auto optional_list(std::string_view key, Read read_one) const {
    const RequestReader child = optional_field(key);
    return child.value_ == nullptr ? decltype(child.as_list(read_one)){} : child.as_list(read_one);
  }
  template <class Read>
  auto as_list(Read read_one) const
      -> std::vector<std::invoke_result_t<Read, const RequestReader&>> {
    std::vector<std::invoke_result_t<Read, const RequestReader&>> out;
    if (!expect(value_ != nullptr && value_->is_array(), "an array")) return out;
    out.reserve(value_->size());
    for (std::size_t i = 0; i < value_->size() && !state_->error; ++i) {
      out.push_back(read_one(RequestReader(*this, (*value_)[i], i)));
    }
    return out;
  }

  // An object used as a map: every entry read by read_one(const RequestReader&).
  template <class Read>
  auto map(std::string_view key, Read read_one) const {
    const RequestReader child = field(key);
    std::map<std::string, std::invoke_result_t<Read, const RequestReader&>> out;
    if (!child.expect(child.is_object(), "an object")) return out;
    for (const auto& [name, value] : child.value_->items()) {
      if (state_->error) break;
      out.emplace(name, read_one(RequestReader(child, &value, name)));
    }
    return out;
  }

 private:
  struct State {
    const Args* args;
    std::optional<std::string> error;
  };

  RequestReader(const RequestReader& parent, const Json& value, std::size_t index);
  RequestReader(const RequestReader& parent, const Json* value, std::string_view key);

  RequestReader field(std::string_view key) const;
  RequestReader optional_field(std::string_view key) const;
  bool is_object() const { return value_ != nullptr && value_->is_object(); }
  // Records "expected <what>" at this value unless ok; returns ok and no
  // earlier error.
  bool expect(bool ok, std::string_view what) const;
  void fail(std::string message) const;
  std::string path() const;
  std::string_view top_key() const;
  std::uint64_t whole_number(std::uint64_t max) const;

  std::shared_ptr<State> state_;
  const RequestReader* parent_ = nullptr;  // null at the argument object
  const Json* value_ = nullptr;            // null when absent
  std::string_view key_;                   // the step from the parent: a key...
  std::optional<std::size_t> index_;       // ...or an array index
};

}  // namespace quillo::bridge
