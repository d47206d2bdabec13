// Reading the export request. Every shape is checked here, before any file
// is touched, so a malformed request never leaves half an export behind.
#include <limits>

#include "thumbs/export_job.h"

namespace quillo::thumbs {

namespace {

using bridge::Json;

// Carries the location and the reason of a bad shape up to the one place
// that turns it into the bridge's argument error.
struct ShapeError {
  std::string message;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ShapeError{where + ": " + what};
}

std::string got(const Json& value) {
  if (value.is_number()) return value.dump();
  return std::string(value.type_name());
}

const Json& field(const Json& object, const std::string& where, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) fail(where, std::string("missing field `") + key + "`");
  return *it;
}

// Absent and null both mean "not given".
const Json* optional_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

void expect_object(const Json& value, const std::string& where) {
  if (!value.is_object()) fail(where, "expected an object, got " + got(value));
}

void expect_array(const Json& value, const std::string& where) {
  if (!value.is_array()) fail(where, "expected an array, got " + got(value));
}

std::string read_string(const Json& value, const std::string& where) {
  if (!value.is_string()) fail(where, "expected a string, got " + got(value));
  return value.get<std::string>();
}

double read_number(const Json& value, const std::string& where) {
  if (!value.is_number()) fail(where, "expected a number, got " + got(value));
  return value.get<double>();
}

// A whole number within 0 ... max; a fraction or a sign is a bad shape.
std::uint64_t read_unsigned(const Json& value, const std::string& where, std::uint64_t max) {
  const bool whole = value.is_number_unsigned() ||
                     (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (!whole || value.get<std::uint64_t>() > max) {
    fail(where, "expected an integer from 0 to " + std::to_string(max) + ", got " + got(value));
  }
  return value.get<std::uint64_t>();
}

CropRect read_crop(const Json& value, const std::string& where) {
  expect_object(value, where);
  CropRect crop;
  crop.x = read_number(field(value, where, "x"), where + ".x");
  crop.y = read_number(field(value, where, "y"), where + ".y");
  crop.w = read_number(field(value, where, "w"), where + ".w");
  crop.h = read_number(field(value, where, "h"), where + ".h");
  return crop;
}

ExportItem read_item(const Json& value, const std::string& where) {
  expect_object(value, where);
  ExportItem item;
  item.path = read_string(field(value, where, "path"), where + ".path");

  const Json& crops = field(value, where, "crops");
  expect_object(crops, where + ".crops");
  for (const auto& [key, crop] : crops.items()) {
    item.crops[key] = read_crop(crop, where + ".crops." + key);
  }

  if (const Json* curve = optional_field(value, "curve")) {
    expect_array(*curve, where + ".curve");
    item.curve.reserve(curve->size());
    for (std::size_t i = 0; i < curve->size(); ++i) {
      item.curve.push_back(static_cast<std::uint8_t>(
          read_unsigned((*curve)[i], where + ".curve[" + std::to_string(i) + "]", 255)));
    }
  }

  if (const Json* zooms = optional_field(value, "zooms")) {
    expect_array(*zooms, where + ".zooms");
    for (std::size_t i = 0; i < zooms->size(); ++i) {
      const std::string at = where + ".zooms[" + std::to_string(i) + "]";
      const Json& zoom = (*zooms)[i];
      expect_object(zoom, at);
      item.zooms.push_back(
          {read_crop(field(zoom, at, "src"), at + ".src"), read_crop(field(zoom, at, "dest"), at + ".dest")});
    }
  }
  return item;
}

ChannelSpec read_channel(const Json& value, const std::string& where) {
  expect_object(value, where);
  ChannelSpec channel;
  channel.name = read_string(field(value, where, "name"), where + ".name");
  constexpr auto kU32 = std::numeric_limits<std::uint32_t>::max();
  channel.width =
      static_cast<std::uint32_t>(read_unsigned(field(value, where, "width"), where + ".width", kU32));
  channel.height = static_cast<std::uint32_t>(
      read_unsigned(field(value, where, "height"), where + ".height", kU32));
  channel.format = read_string(field(value, where, "format"), where + ".format");
  channel.quality = static_cast<std::uint8_t>(
      read_unsigned(field(value, where, "quality"), where + ".quality", 255));
  return channel;
}

template <class T>
std::expected<std::vector<T>, std::string> read_list(const bridge::Args& args, const char* key,
                                                      T (*read_one)(const Json&, const std::string&)) {
  auto list = args.get<Json>(key);
  if (!list) return std::unexpected(list.error());
  try {
    expect_array(*list, key);
    std::vector<T> out;
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      out.push_back(read_one((*list)[i], std::string(key) + "[" + std::to_string(i) + "]"));
    }
    return out;
  } catch (const ShapeError& e) {
    return std::unexpected(args.invalid(key, e.message));
  }
}

}  // namespace

std::expected<ExportRequest, std::string> read_export_request(const bridge::Args& args) {
  ExportRequest request;
  // Keys are read in the bridge's table order so the first bad one decides
  // the error, as for every other command.
  auto items = read_list<ExportItem>(args, "items", read_item);
  if (!items) return std::unexpected(items.error());
  request.items = std::move(*items);

  auto channels = read_list<ChannelSpec>(args, "channels", read_channel);
  if (!channels) return std::unexpected(channels.error());
  request.channels = std::move(*channels);

  auto out_dir = args.get<std::string>("outDir");
  if (!out_dir) return std::unexpected(out_dir.error());
  request.out_dir = std::move(*out_dir);

  auto naming = args.get<std::string>("naming");
  if (!naming) return std::unexpected(naming.error());
  request.naming = std::move(*naming);

  auto pad_color = args.get_optional_string("padColor");
  if (!pad_color) return std::unexpected(pad_color.error());
  request.pad_color = std::move(*pad_color);

  auto anim_format = args.get_optional_string("animFormat");
  if (!anim_format) return std::unexpected(anim_format.error());
  request.anim_format = std::move(*anim_format);
  return request;
}

}  // namespace quillo::thumbs
