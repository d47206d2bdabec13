// `export`: the page's batch export from a terminal. It builds the same
// argument object the page sends and goes through the same dispatch, so a
// scripted export writes exactly what the window would.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/command_table.h"
#include "cli/cancel_on_interrupt.h"
#include "cli/channel_text.h"
#include "cli/photo_paths.h"
#include "cli/progress_printer.h"
#include "cli/size_text.h"
#include "cli/subcommands.h"
#include "platform/paths.h"

namespace quillo::cli {

namespace {

using bridge::Json;

// The defaults of naming and anim are used only where the request file has no value of its own.
// The other texts stay empty until given.
struct ExportOptions {
  std::string out_dir;
  std::vector<std::string> channel_specs;
  std::string channels_file;
  std::string naming = "prefix";
  std::string pad_color;
  std::string anim = "gif";
  std::string request_file;
  bool json = false;
  bool recursive = false;
  std::vector<std::string> files;
};

// Turns an unreadable file or a parse exception into an error text that names the path, so callers
// need no try block.
std::expected<Json, std::string> read_json_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path);
  try {
    return Json::parse(in);
  } catch (const std::exception& e) {
    return std::unexpected(path + ": " + e.what());
  }
}

// A stored ceiling is checked here, where the file's own position can be
// named: once disabled channels are left out, the request's would differ.
std::expected<void, std::string> check_stored_ceiling(const std::string& path, std::size_t index,
                                                      const Json& preset) {
  const auto found = preset.find("maxBytes");
  if (found == preset.end() || found->is_null()) return {};
  // A non-negative whole number may be held as signed or unsigned, so both are accepted. A number
  // written as 2000000.0 is a floating value and is refused. The error shows a bad number itself,
  // but only the type of anything else, such as "string".
  const bool whole = found->is_number_unsigned() ||
                     (found->is_number_integer() && found->get<std::int64_t>() >= 0);
  if (whole && found->get<std::uint64_t>() <= 0xFFFFFFFFull) return {};
  const std::string got = found->is_number() ? found->dump() : found->type_name();
  return std::unexpected(path + ": [" + std::to_string(index) +
                         "].maxBytes: expected an integer from 0 to 4294967295, got " + got);
}

// The page's stored channel list: only enabled channels take part, and
// only the keys the command reads are sent.
std::expected<Json, std::string> channels_from_presets(const std::string& path) {
  auto presets = read_json_file(path);
  if (!presets) return presets;
  if (!presets->is_array()) return std::unexpected(path + ": expected an array of channels");
  Json channels = Json::array();
  // The index counts disabled entries too, so the position in an error matches the file.
  for (std::size_t index = 0; index < presets->size(); ++index) {
    const Json& preset = (*presets)[index];
    if (!preset.is_object()) return std::unexpected(path + ": expected an array of channels");
    // A channel without the key counts as enabled. Skipping comes before the ceiling check, so a
    // bad maxBytes in a disabled channel does not stop the export.
    if (preset.value("enabled", true) == false) continue;
    if (auto checked = check_stored_ceiling(path, index, preset); !checked) {
      return std::unexpected(checked.error());
    }
    Json channel = Json::object();
    // Values are copied as stored, and a missing key stays missing. Apart from maxBytes nothing is
    // checked here, so a wrong width is left for the export command to judge.
    for (const char* key : {"name", "width", "height", "format", "quality", "maxBytes"}) {
      if (preset.contains(key)) channel[key] = preset[key];
    }
    channels.push_back(std::move(channel));
  }
  return channels;
}

// The page keeps a photo once however often it is added. A folder given
// with one of its own photos, or folders inside each other with
// --recursive, would otherwise export it twice, the second under a
// numbered name. The first mention wins, so a photo of the request file
// keeps its crops.
std::size_t add_each_photo_once(Json& items, const std::vector<std::string>& files) {
  // Compares absolute paths with "." and ".." folded away, so "photos/../a.jpg" and "a.jpg" are
  // one photo. This works on the text of the path alone: a symbolic link and its target still
  // count as two. If no absolute path can be made, the path as given is used.
  const auto key = [](const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(platform::path_from_utf8(path), error);
    return (error ? platform::path_from_utf8(path) : absolute).lexically_normal();
  };
  std::set<std::filesystem::path> taken;
  // The request's own items are entered first, which is what lets them win over the command line.
  // They are not compared with each other, and entries without a text path are passed over but
  // stay in the list.
  for (const Json& item : items) {
    if (item.is_object() && item.contains("path") && item["path"].is_string()) {
      taken.insert(key(item["path"].get<std::string>()));
    }
  }
  std::size_t repeated = 0;
  for (const std::string& file : files) {
    // insert reports true only for a key not seen before, so this one call both tests and records
    // the photo.
    if (taken.insert(key(file)).second) {
      items.push_back({{"path", file}, {"crops", Json::object()}});
    } else {
      ++repeated;
    }
  }
  return repeated;
}

// Used only when --channel, --channels and the request file all leave the channels open.
Json built_in_channels() {
  return Json::array({
      {{"name", "쿠팡+스마트스토어"}, {"width", 1000}, {"height", 1000}, {"format", "png"}, {"quality", 100}},
      {{"name", "자사몰"}, {"width", 800}, {"height", 1000}, {"format", "png"}, {"quality", 100}},
  });
}

// Builds the request in layers: the request file is the base, and options typed by the user go
// over it. Files from the command line are added to its items rather than replacing them. Any
// error returns before something is dispatched, and the callback reports it as bad usage.
std::expected<Json, std::string> build_request(const ExportOptions& options, const CLI::App& sub) {
  Json request = Json::object();
  if (!options.request_file.empty()) {
    auto base = read_json_file(options.request_file);
    if (!base) return base;
    if (!base->is_object()) return std::unexpected(options.request_file + ": expected a JSON object");
    request = std::move(*base);
  }

  // sub.count tells whether the user typed the option, which the stored value cannot show. Without
  // this test an empty out_dir would overwrite the folder from the request file.
  if (sub.count("--out") > 0) {
    request["outDir"] = options.out_dir;
  } else if (!request.contains("outDir")) {
    return std::unexpected("--out DIR is required");
  }

  // An outDir from the request file may be of any JSON type. Here a non-text one only becomes an
  // empty path for the file search; the value itself stays in the request for the command to
  // judge.
  const Json& out_dir = request["outDir"];
  auto files = expand_photo_paths(options.files, options.recursive,
                                  out_dir.is_string() ? out_dir.get<std::string>() : "", stderr);
  if (!files) return std::unexpected(files.error());
  if (!request.contains("items")) request["items"] = Json::array();
  if (!request["items"].is_array()) return std::unexpected("items in the request is not an array");
  if (const std::size_t repeated = add_each_photo_once(request["items"], *files); repeated > 0) {
    std::fprintf(stderr, "여러 번 준 사진 %zu장은 한 번만 내보냅니다.\n", repeated);
  }
  // Checked after both sources are joined, so a run may take its photos from the request file
  // alone, from the command line alone, or from both.
  if (request["items"].empty()) {
    return std::unexpected("내보낼 사진이 없습니다. 사진 파일이나 폴더를 주세요.");
  }

  // The first source present supplies the whole list: --channel, then --channels, then the request
  // file, then the built-in pair. Lists are never merged, and with a --channel given the
  // --channels file is not even opened.
  if (!options.channel_specs.empty()) {
    Json channels = Json::array();
    for (const std::string& spec : options.channel_specs) {
      auto channel = parse_channel(spec);
      if (!channel) return channel;
      channels.push_back(std::move(*channel));
    }
    request["channels"] = std::move(channels);
  } else if (!options.channels_file.empty()) {
    auto channels = channels_from_presets(options.channels_file);
    if (!channels) return channels;
    request["channels"] = std::move(*channels);
  } else if (!request.contains("channels")) {
    request["channels"] = built_in_channels();
  }

  // A typed option wins, then the request file's value, then the default from ExportOptions. The
  // pad colour has no default here, so the key is left out when neither source gives one.
  if (sub.count("--naming") > 0 || !request.contains("naming")) request["naming"] = options.naming;
  if (sub.count("--pad-color") > 0) request["padColor"] = options.pad_color;
  if (sub.count("--anim") > 0 || !request.contains("animFormat")) request["animFormat"] = options.anim;
  return request;
}

// The record must hold "failed" and "renamed", which are read without a fallback. Missing counts
// read as 0 and a missing "cancelled" as false. The output stream is a parameter because --json
// moves this text to stderr.
void print_summary(const Json& result, std::FILE* out) {
  const auto ok = result.value("ok", std::uint64_t{0});
  const auto total = result.value("total", std::uint64_t{0});
  const Json& failed = result["failed"];
  const bool cancelled = result.value("cancelled", false);
  std::string line = std::string(cancelled ? "취소됨: " : "완료: ") + std::to_string(ok) + "/" +
                     std::to_string(total) + "장 저장";
  if (!failed.empty()) line += " (실패 " + std::to_string(failed.size()) + "건)";
  std::fprintf(out, "%s\n", line.c_str());
  for (const Json& failure : failed) {
    std::fprintf(out, "  %s [%s] %s\n", failure["path"].get<std::string>().c_str(),
                 failure["channel"].get<std::string>().c_str(),
                 failure["error"].get<std::string>().c_str());
  }
  const Json& renamed = result["renamed"];
  if (!renamed.empty()) {
    std::fprintf(out, "이름이 겹쳐 번호를 붙여 저장한 파일 %zu개\n", renamed.size());
    for (const Json& output : renamed) {
      std::fprintf(out, "  %s [%s] -> %s\n", output["path"].get<std::string>().c_str(),
                   output["channel"].get<std::string>().c_str(),
                   output["name"].get<std::string>().c_str());
    }
  }
}

}  // namespace

void add_export_command(CLI::App& app, int& exit_code) {
  auto* sub = app.add_subcommand("export", "Export photos to every channel, as the page's export does");
  // Shared with the callback, which runs during parsing, after this function has returned. The
  // options hold references into this object, so it must not be replaced by a copy.
  auto options = std::make_shared<ExportOptions>();
  // Not marked as required, because the folder may come from the request file; build_request
  // refuses a run where neither gives one.
  sub->add_option("--out", options->out_dir, "Output folder");
  // One value per occurrence, so the photos after it stay photos, and the
  // help shows it so.
  sub->add_option("--channel", options->channel_specs,
                  "Channel NAME:WxH[:png|jpg[:QUALITY[:MAXSIZE]]], MAXSIZE such as 2MB or 500KB "
                  "(repeat for more)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--channels", options->channels_file,
                  "JSON file with the page's stored channel list");
  sub->add_option("--naming", options->naming, "Naming scheme")
      ->check(CLI::IsMember({"prefix", "folder", "suffix"}));
  sub->add_option("--pad-color", options->pad_color, "Pad colour, #rrggbb");
  sub->add_option("--anim", options->anim, "What animated GIFs become")
      ->check(CLI::IsMember({"gif", "webp", "still"}));
  sub->add_option("--request", options->request_file,
                  "JSON file with a whole export_thumbnails argument object");
  sub->add_flag("--json", options->json, "Print the result record as JSON");
  sub->add_flag("--recursive", options->recursive, "Also take the photos in sub-folders");
  // Optional for the same reason as --out: the request file may list the photos itself.
  sub->add_option("FILE", options->files, "Photos, or folders standing for the photos in them");
  sub->footer(kExitCodesHelp);

  sub->callback([options, sub, &exit_code] {
    auto request = build_request(*options, *sub);
    if (!request) {
      std::fprintf(stderr, "%s\n", request.error().c_str());
      exit_code = kExitBadUsage;
      return;
    }
    // Declared outside the block so the reply outlives the guard and the progress display. Both
    // are gone before the summary is printed, and Ctrl+C has its default effect again.
    bridge::Reply reply;
    {
      const CancelOnInterrupt interrupt;
      ProgressPrinter progress("export-progress", "");
      reply = bridge::dispatch("export_thumbnails", *request, progress);
    }
    if (!reply) {
      std::fprintf(stderr, "%s\n", reply.error().c_str());
      exit_code = kExitSomeFailed;
      return;
    }
    // With --json only the record goes to stdout, so another program can parse it, while a person
    // still sees the summary on stderr.
    if (options->json) {
      std::printf("%s\n", bridge::to_wire(*reply).c_str());
      print_summary(*reply, stderr);
    } else {
      print_summary(*reply, stdout);
    }
    // The record decides here, not the signal. Cancelling is tested first, so a stopped run exits
    // with 130 even when some photos had also failed. Otherwise a single failure is enough for
    // kExitSomeFailed, though the other photos were saved.
    if ((*reply)["cancelled"] == true) {
      exit_code = kInterruptedExit;
    } else {
      exit_code = (*reply)["failed"].empty() ? kExitAllSaved : kExitSomeFailed;
    }
  });
}

}  // namespace quillo::cli
