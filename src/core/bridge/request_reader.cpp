/*
 * Walks a command's JSON arguments through small readers, each standing at one value and linked to
 * its parent. Readers made from one root share a single error slot, which holds the first failure
 * and turns later reads into empty values. Steps downward go through field, optional_field or an
 * array index; checks go through expect, which builds the message from the path up the parent
 * links. Those links are plain pointers, so a parent must outlive its children.
 */
#include "bridge/request_reader.h"

#include <limits>

namespace quillo::bridge {

namespace {

// What was found instead: numbers as written, so "1.5" or "-1" shows why an
// integer was refused; anything else by its type.
std::string got(const Json* value) {
  // Null here means an absent value; a JSON null that is present falls through and reads "null".
  if (value == nullptr) return "nothing";
  if (value->is_number()) return value->dump();
  return value->type_name();
}

}  // namespace

RequestReader::RequestReader(const Args& args)
    : state_(std::make_shared<State>(State{&args, std::nullopt})), value_(&args.object()) {}

RequestReader::RequestReader(const RequestReader& parent, const Json& value, std::size_t index)
    : state_(parent.state_), parent_(&parent), value_(&value), index_(index) {}

RequestReader::RequestReader(const RequestReader& parent, const Json* value, std::string_view key)
    : state_(parent.state_), parent_(&parent), value_(value), key_(key) {}

const std::string& RequestReader::error() const {
  static const std::string kNone;
  return state_->error ? *state_->error : kNone;
}

// Built from the root down: key "items", index 3, key "w" become "items", "items[3]",
// "items[3].w". The root adds nothing, so the first key gets no leading dot.
std::string RequestReader::path() const {
  if (parent_ == nullptr) return {};
  std::string out = parent_->path();
  if (index_) return out + "[" + std::to_string(*index_) + "]";
  if (!out.empty()) out += '.';
  return out.append(key_);
}

// Climbs until the parent is the root, so "items[3].w" gives "items"; at the root itself the
// result is empty.
std::string_view RequestReader::top_key() const {
  const RequestReader* at = this;
  while (at->parent_ != nullptr && at->parent_->parent_ != nullptr) at = at->parent_;
  return at->key_;
}

void RequestReader::fail(std::string message) const {
  // Keeps the first error, since later ones may only follow from it.
  if (state_->error) return;
  state_->error = state_->args->invalid(top_key(), message);
}

bool RequestReader::expect(bool ok, std::string_view what) const {
  // False after an earlier error even when `ok` is true, so callers return their empty value
  // without touching `value_`, which may be null.
  if (state_->error) return false;
  if (!ok) fail(path() + ": expected " + std::string(what) + ", got " + got(value_));
  return ok;
}

// On failure the child still comes back, with a null value; the error is set by then, so whatever
// is read from it comes out empty. A key holding JSON null counts as present and is left to the
// type check.
RequestReader RequestReader::field(std::string_view key) const {
  const Json* value = nullptr;
  if (is_object()) {
    auto it = value_->find(key);
    if (it != value_->end()) value = &*it;
  }
  if (value == nullptr && !state_->error) {
    // Arguments that are not an object have no keys, as for Args.
    if (parent_ == nullptr) {
      // At the root the error is the same text that Args::get gives for a missing key.
      state_->error = state_->args->missing(key);
    } else if (expect(is_object(), "an object")) {
      // Reached only for a real object; for anything else expect has already recorded the wrong
      // type.
      fail(path() + ": missing field `" + std::string(key) + "`");
    }
  }
  return RequestReader(*this, value, key);
}

RequestReader RequestReader::optional_field(std::string_view key) const {
  // A non-object records no error here, so its optional fields read as not given; as_object is
  // what refuses it.
  if (!is_object()) return RequestReader(*this, nullptr, key);
  auto it = value_->find(key);
  const Json* value = it == value_->end() || it->is_null() ? nullptr : &*it;
  return RequestReader(*this, value, key);
}

std::string RequestReader::string() const {
  if (!expect(value_ != nullptr && value_->is_string(), "a string")) return {};
  return value_->get<std::string>();
}

double RequestReader::number() const {
  if (!expect(value_ != nullptr && value_->is_number(), "a number")) return 0;
  return value_->get<double>();
}

// A whole number within 0 ... max; a fraction or a sign is a bad shape.
std::uint64_t RequestReader::whole_number(std::uint64_t max) const {
  // Unsigned is tested first, so values above the signed 64-bit range never go through the signed
  // conversion. A float such as 2.0 is refused although it is whole.
  const bool whole = value_ != nullptr &&
                     (value_->is_number_unsigned() ||
                      (value_->is_number_integer() && value_->get<std::int64_t>() >= 0));
  const bool ok = whole && value_->get<std::uint64_t>() <= max;
  if (!expect(ok, "an integer from 0 to " + std::to_string(max))) return 0;
  return value_->get<std::uint64_t>();
}

std::uint32_t RequestReader::u32() const {
  // The range check makes the narrowing lossless; for u8, 255 passes and 256 is an error.
  return static_cast<std::uint32_t>(whole_number(std::numeric_limits<std::uint32_t>::max()));
}

std::uint8_t RequestReader::u8() const {
  return static_cast<std::uint8_t>(whole_number(std::numeric_limits<std::uint8_t>::max()));
}

std::optional<std::string> RequestReader::optional_string(std::string_view key) const {
  const RequestReader child = optional_field(key);
  if (child.value_ == nullptr) return std::nullopt;
  if (!child.expect(child.value_->is_string(), "a string or null")) return std::nullopt;
  return child.value_->get<std::string>();
}

std::optional<std::string> RequestReader::optional_string(std::string_view key,
                                                          bool (*valid)(std::string_view),
                                                          std::string_view what) const {
  const RequestReader child = optional_field(key);
  if (child.value_ == nullptr) return std::nullopt;
  // The type test must come first, because get_ref throws on a value that is not a string.
  const bool ok = child.value_->is_string() && valid(child.value_->get_ref<const std::string&>());
  if (!child.expect(ok, std::string(what) + " or null")) return std::nullopt;
  return child.value_->get<std::string>();
}

std::optional<double> RequestReader::optional_number(std::string_view key) const {
  const RequestReader child = optional_field(key);
  if (child.value_ == nullptr) return std::nullopt;
  if (!child.expect(child.value_->is_number(), "a number or null")) return std::nullopt;
  return child.value_->get<double>();
}

std::optional<bool> RequestReader::optional_bool(std::string_view key) const {
  const RequestReader child = optional_field(key);
  if (child.value_ == nullptr) return std::nullopt;
  if (!child.expect(child.value_->is_boolean(), "true, false or null")) return std::nullopt;
  return child.value_->get<bool>();
}

std::optional<std::uint32_t> RequestReader::optional_u32(std::string_view key) const {
  const RequestReader child = optional_field(key);
  if (child.value_ == nullptr) return std::nullopt;
  // Unlike the other optional reads, a bad value here yields 0 rather than nullopt; the recorded
  // error tells the two apart.
  return child.u32();
}

}  // namespace quillo::bridge
