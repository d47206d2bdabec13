// Reading the export request. Every shape is checked here, before any file
// is touched, so a malformed request never leaves half an export behind.
#include "thumbs/export_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "bridge/request_reader.h"

namespace quillo::thumbs {

namespace {

using bridge::RequestReader;

imaging::CropRect read_crop(const RequestReader& r) {
  return {r.number("x"), r.number("y"), r.number("w"), r.number("h")};
}

imaging::ZoomPatch read_zoom(const RequestReader& r) {
  return {r.object("src", read_crop), r.object("dest", read_crop)};
}

std::uint8_t read_curve_entry(const RequestReader& r) { return r.u8(); }

// Exactly as the page writes a colour: the request-wide padColor is read
// leniently for older callers, but a photo's own is new and held strictly.
bool is_colour_text(std::string_view text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

ExportItem read_export_item(const RequestReader& r) {
  ExportItem item;
  item.path = r.string("path");
  item.crops = r.map("crops", read_crop);
  item.curve = r.optional_list("curve", read_curve_entry);
  item.zooms = r.optional_list("zooms", read_zoom);
  if (auto pad = r.optional_string("padColor", is_colour_text, "a colour #rrggbb")) {
    item.pad = imaging::parse_pad_color(pad);
  }
  return item;
}

ChannelSpec read_channel_spec(const RequestReader& r) {
  ChannelSpec channel;
  channel.name = r.string("name");
  channel.width = r.u32("width");
  channel.height = r.u32("height");
  channel.format = r.string("format");
  channel.quality = r.u8("quality");
  // Absent or null in every request made before channels had a ceiling.
  channel.max_bytes = r.optional_u32("maxBytes").value_or(0);
  return channel;
}

std::expected<ExportRequest, std::string> read_export_request(const bridge::Args& args) {
  // Keys are read in the bridge's table order so the first bad one decides
  // the error, as for every other command.
  RequestReader r(args);
  ExportRequest request;
  request.items = r.list("items", read_export_item);
  request.channels = r.list("channels", read_channel_spec);
  request.out_dir = r.string("outDir");
  request.naming = r.string("naming");
  request.pad_color = r.optional_string("padColor");
  request.anim_format = r.optional_string("animFormat");
  return r.result(std::move(request));
}

}  // namespace quillo::thumbs
