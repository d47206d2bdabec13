#include "host/shell_ops.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "page/page.h"
#include "platform/paths.h"
#include "service/background_pool.h"
#include "service/server_addresses.h"

namespace quillo::host {

namespace {

constexpr std::string_view kNoDialog = "이 환경에서는 파일 선택 창을 열 수 없습니다.";
constexpr std::string_view kWebOnly = "http 또는 https 주소만 열 수 있습니다.";
constexpr std::string_view kNeedAbsolute = "전체 경로가 필요합니다: ";
constexpr std::string_view kRelaunchFailed = "프로그램을 다시 시작하지 못했습니다: ";
constexpr std::string_view kNoUpdater = "이 환경에서는 업데이트를 할 수 없습니다.";
constexpr std::string_view kUpdateStopped = "업데이트가 중단되었습니다: ";

// Long enough for the answer to reach the page before the process is
// replaced; in the browser mode the page would otherwise see its request
// cut off and report a failure for an update that worked.
constexpr std::chrono::milliseconds kRelaunchGrace{300};

using bridge::Json;
using bridge::Reply;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Optional text keys: absent and null both mean "not given".
std::expected<std::string, std::string> optional_text(const bridge::Args& args,
                                                      std::string_view key) {
  auto value = args.get_optional_string(key);
  if (!value) return std::unexpected(value.error());
  return value->value_or("");
}

std::expected<std::vector<FileFilter>, std::string> read_filters(const bridge::Args& args,
                                                                 const Json& arguments) {
  if (!arguments.is_object() || !arguments.contains("filters") || arguments["filters"].is_null()) {
    return std::vector<FileFilter>{};
  }
  auto list = args.get<std::vector<Json>>("filters");
  if (!list) return std::unexpected(list.error());
  std::vector<FileFilter> filters;
  for (const Json& item : *list) {
    if (!item.is_object()) return std::unexpected(args.invalid("filters", "not an object"));
    FileFilter filter;
    try {
      filter.name = item.value("name", std::string());
      filter.extensions = item.value("extensions", std::vector<std::string>{});
    } catch (const std::exception& e) {
      return std::unexpected(args.invalid("filters", e.what()));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Reply to_null(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

Reply absolute_path_or_error(const std::string& path) {
  if (path.empty() || !platform::path_from_utf8(path).is_absolute()) {
    return std::unexpected(std::string(kNeedAbsolute) + path);
  }
  return Json(path);
}

void show_dialog(DialogRequest request, ShellServices& services, std::function<void(Reply)> done) {
  if (services.dialogs == nullptr) {
    done(std::unexpected(std::string(kNoDialog)));
    return;
  }
  const DialogKind kind = request.kind;
  services.dialogs->show(request, [kind, done = std::move(done)](DialogAnswer answer) {
    if (!answer) {
      done(std::unexpected(answer.error()));
    } else if (kind == DialogKind::OpenFiles) {
      done(Json(*answer));
    } else {
      done(answer->empty() ? Json(nullptr) : Json(answer->front()));
    }
  });
}

// Both update operations may take minutes (a slow server, a large
// download): they run on the background pool and answer from there.
void run_update_operation(std::string_view name, ShellServices& services,
                          std::function<void(Reply)> done) {
  if (services.updates == nullptr) {
    done(std::unexpected(std::string(kNoUpdater)));
    return;
  }
  service::UpdateSession* session = services.updates;
  std::shared_ptr<bridge::EventSink> events = services.events;
  if (!events) events = std::make_shared<bridge::NullEventSink>();
  const bool install = name == "shell:update_install";
  service::run_in_background([session, events, install, done = std::move(done)] {
    Reply reply;
    try {
      reply = install ? session->install(*events) : session->check();
    } catch (const std::exception& e) {
      // The pool swallows what escapes; the page must still get its answer.
      reply = std::unexpected(std::string(kUpdateStopped) + e.what());
    }
    done(std::move(reply));
  });
}

}  // namespace

std::string page_policy() {
  const std::string banner = service::banner_origin();
  const std::string_view image_sources[] = {"quillo-asset:", banner};
  return page::content_security_policy(image_sources);
}

std::string page_html(std::string html) {
  const std::size_t head = html.find("<head>");
  if (head == std::string::npos) return html;
  std::string origin;
  for (const char c : service::banner_origin()) {
    switch (c) {
      case '&':
        origin += "&amp;";
        break;
      case '<':
        origin += "&lt;";
        break;
      case '>':
        origin += "&gt;";
        break;
      case '"':
        origin += "&quot;";
        break;
      case '\'':
        origin += "&#39;";
        break;
      default:
        origin += c;
    }
  }
  html.insert(head + 6, "<meta name=\"quillo-banner-origin\" content=\"" + origin + "\">");
  return html;
}

bool is_shell_operation(std::string_view name) { return name.starts_with("shell:"); }

bool is_web_address(std::string_view url) {
  const std::string head = lower(url.substr(0, 8));
  return (head.starts_with("http://") && url.size() > 7) ||
         (head.starts_with("https://") && url.size() > 8);
}

void run_shell_operation(std::string_view name, const Json& arguments, ShellServices& services,
                         std::function<void(Reply)> done) {
  static const Json kEmpty = Json::object();
  const Json& object = arguments.is_object() ? arguments : kEmpty;
  const bridge::Args args(name, object);

  if (name == "shell:open_files" || name == "shell:pick_folder" || name == "shell:save_file") {
    DialogRequest request;
    request.kind = name == "shell:open_files"    ? DialogKind::OpenFiles
                   : name == "shell:pick_folder" ? DialogKind::PickFolder
                                                 : DialogKind::SaveFile;
    auto title = optional_text(args, "title");
    if (!title) return done(std::unexpected(title.error()));
    request.title = *title;
    if (request.kind == DialogKind::OpenFiles) {
      if (object.contains("multiple") && !object["multiple"].is_null()) {
        auto multiple = args.get<bool>("multiple");
        if (!multiple) return done(std::unexpected(multiple.error()));
        request.multiple = *multiple;
      }
    } else {
      auto default_path = optional_text(args, "defaultPath");
      if (!default_path) return done(std::unexpected(default_path.error()));
      request.default_path = *default_path;
    }
    if (request.kind != DialogKind::PickFolder) {
      auto filters = read_filters(args, object);
      if (!filters) return done(std::unexpected(filters.error()));
      request.filters = std::move(*filters);
    }
    show_dialog(std::move(request), services, std::move(done));
    return;
  }

  if (name == "shell:open_url") {
    auto url = args.get<std::string>("url");
    if (!url) return done(std::unexpected(url.error()));
    if (!is_web_address(*url)) return done(std::unexpected(std::string(kWebOnly)));
    return done(to_null(services.opener->open_url(*url)));
  }
  if (name == "shell:open_path" || name == "shell:reveal") {
    auto path = args.get<std::string>("path");
    if (!path) return done(std::unexpected(path.error()));
    auto checked = absolute_path_or_error(*path);
    if (!checked) return done(std::move(checked));
    return done(to_null(name == "shell:open_path" ? services.opener->open_path(*path)
                                                  : services.opener->reveal(*path)));
  }
  if (name == "shell:update_check" || name == "shell:update_install") {
    return run_update_operation(name, services, std::move(done));
  }
  if (name == "shell:relaunch") {
    if (!services.relaunch) return done(std::unexpected(std::string(kRelaunchFailed)));
    done(Json(nullptr));
    std::thread([relaunch = services.relaunch] {
      std::this_thread::sleep_for(kRelaunchGrace);
      const auto result = relaunch();
      // Past the answer, stderr is the only place left to say why.
      if (!result) {
        std::fprintf(stderr, "%s%s\n", std::string(kRelaunchFailed).c_str(),
                     result.error().c_str());
      }
    }).detach();
    return;
  }
  done(std::unexpected("command " + std::string(name) + " not found"));
}

}  // namespace quillo::host
