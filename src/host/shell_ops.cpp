#include "host/shell_ops.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bridge/request_reader.h"
#include "platform/paths.h"
#include "service/background_pool.h"
#include "store/store.h"

namespace quillo::host {

namespace {

constexpr std::string_view kNoDialog = "이 환경에서는 파일 선택 창을 열 수 없습니다.";
constexpr std::string_view kWebOnly = "http 또는 https 주소만 열 수 있습니다.";
constexpr std::string_view kNeedAbsolute = "전체 경로가 필요합니다: ";
constexpr std::string_view kNotGiven = "선택 창에서 고른 곳만 열 수 있습니다: ";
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

// Extension lists of the open and save dialogs; both keys may be left out.
FileFilter read_filter(const bridge::RequestReader& r) {
  return {r.optional_string("name").value_or(""),
          r.optional_list("extensions", [](const bridge::RequestReader& e) { return e.string(); })};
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

// What the seller chose is what the page may use: picked pictures to show,
// a chosen folder (or the folder of a chosen file name) to write into.
void grant_answer(DialogKind kind, const std::vector<std::string>& paths, Grants& grants) {
  for (const std::string& text : paths) {
    const std::filesystem::path path = platform::path_from_utf8(text);
    switch (kind) {
      case DialogKind::OpenFiles:
        grants.allow_read(path);
        break;
      case DialogKind::PickFolder:
        grants.allow_write(path);
        break;
      case DialogKind::SaveFile:
        grants.allow_write(path.parent_path());
        break;
    }
  }
}

void show_dialog(DialogRequest request, ShellServices& services, Done done) {
  if (services.dialogs == nullptr) {
    done(std::unexpected(std::string(kNoDialog)));
    return;
  }
  const DialogKind kind = request.kind;
  Grants* grants = services.grants;
  services.dialogs->show(request, [kind, grants, done = std::move(done)](DialogAnswer answer) {
    if (answer && grants != nullptr) grant_answer(kind, *answer, *grants);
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
void run_update_operation(std::string_view name, ShellServices& services, Done done) {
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

bool is_web_address(std::string_view url) {
  const std::string head = lower(url.substr(0, 8));
  return (head.starts_with("http://") && url.size() > 7) ||
         (head.starts_with("https://") && url.size() > 8);
}

namespace {

// Each operation keeps the reading of its arguments to itself; `object` is
// the argument object (an empty one when the page sent something else).
void run_dialog(std::string_view name, const bridge::Args& args, const Json&,
                ShellServices& services, Done done) {
  DialogRequest request;
  request.kind = name == "shell:open_files"    ? DialogKind::OpenFiles
                 : name == "shell:pick_folder" ? DialogKind::PickFolder
                                               : DialogKind::SaveFile;
  const bridge::RequestReader r(args);
  request.title = r.optional_string("title").value_or("");
  if (request.kind == DialogKind::OpenFiles) {
    request.multiple = r.optional_bool("multiple").value_or(false);
  } else {
    request.default_path = r.optional_string("defaultPath").value_or("");
  }
  if (request.kind != DialogKind::PickFolder) {
    request.filters = r.optional_list("filters", [](const bridge::RequestReader& filter) {
      return filter.as_object(read_filter);
    });
  }
  if (!r) return done(std::unexpected(r.error()));
  show_dialog(std::move(request), services, std::move(done));
}

void run_open_url(std::string_view, const bridge::Args& args, const Json&,
                  ShellServices& services, Done done) {
  const bridge::RequestReader r(args);
  auto url = r.result(r.string("url"));
  if (!url) return done(std::unexpected(url.error()));
  if (!is_web_address(*url)) return done(std::unexpected(std::string(kWebOnly)));
  return done(to_null(services.opener->open_url(*url)));
}

void run_open_path(std::string_view name, const bridge::Args& args, const Json&,
                   ShellServices& services, Done done) {
  const bridge::RequestReader r(args);
  auto path = r.result(r.string("path"));
  if (!path) return done(std::unexpected(path.error()));
  auto checked = absolute_path_or_error(*path);
  if (!checked) return done(std::move(checked));
  // The system opener runs what it is given: only what the seller chose.
  if (services.grants != nullptr && !services.grants->may_open(platform::path_from_utf8(*path))) {
    return done(std::unexpected(std::string(kNotGiven) + *path));
  }
  return done(to_null(name == "shell:open_path" ? services.opener->open_path(*path)
                                                : services.opener->reveal(*path)));
}

void run_update(std::string_view name, const bridge::Args&, const Json&, ShellServices& services,
                Done done) {
  return run_update_operation(name, services, std::move(done));
}

void run_relaunch(std::string_view, const bridge::Args&, const Json&, ShellServices& services,
                  Done done) {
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
}

// What the page keeps between starts, read once when it starts. Every
// path the kept sessions name is known here first: the photos the seller
// picked in an earlier session may be shown again in this one.
Reply read_store(Grants* grants) {
  store::Contents kept = store::read_contents(platform::usage_folder());
  if (grants != nullptr) {
    for (const std::string& path : store::session_paths(kept.thumbnail, kept.animation)) {
      if (!kept.missing.contains(path)) grants->allow_read(platform::path_from_utf8(path));
    }
  }
  Json reply = Json::object();
  reply["settings"] = std::move(kept.settings);
  reply["settingsKept"] = kept.settings_kept;
  reply["thumbnail"] = std::move(kept.thumbnail);
  reply["animation"] = std::move(kept.animation);
  reply["setAside"] = kept.set_aside;
  reply["missing"] = std::move(kept.missing);
  return reply;
}

// {"op": "read"}; {"op": "write", "slot": name, "value": record}; or
// {"op": "set_aside", "slot": name} for a file whose records the page could
// not all use (answers the copy's name). A write may wait on the disk: it
// answers from the background pool, and the page sends the next write of a
// slot only after this one answered.
void run_store(std::string_view, const bridge::Args& args, const Json& object,
               ShellServices& services, Done done) {
  const bridge::RequestReader r(args);
  const std::string op = r.string("op");
  if (!r) return done(std::unexpected(r.error()));
  if (op == "read") return done(read_store(services.grants));
  if (op != "write" && op != "set_aside") {
    return done(std::unexpected(args.invalid("op", "\"read\", \"write\" or \"set_aside\"")));
  }
  const auto slot = store::slot_named(r.string("slot"));
  if (!r) return done(std::unexpected(r.error()));
  if (!slot) {
    return done(std::unexpected(
        args.invalid("slot", "\"settings\", \"thumbnail\" or \"animation\"")));
  }
  if (op == "set_aside") {
    auto copied = store::copy_aside(platform::usage_folder(), *slot);
    if (!copied) return done(std::unexpected(copied.error()));
    return done(Json(*copied));
  }
  const auto value = object.find("value");
  if (value == object.end()) return done(std::unexpected(args.missing("value")));
  service::run_in_background([slot = *slot, value = *value, done = std::move(done)] {
    Reply reply;
    try {
      reply = to_null(store::write_slot(platform::usage_folder(), slot, value));
    } catch (const std::exception& e) {
      // The pool swallows what escapes; the page waits for this answer
      // before it sends the slot's next write.
      reply = std::unexpected(std::string(e.what()));
    }
    done(std::move(reply));
  });
}

// The hosts' own operations, matched by exact name; add one line each.
const std::array kShellOperations = {
    ShellOperation{"shell:open_files", run_dialog},
    ShellOperation{"shell:pick_folder", run_dialog},
    ShellOperation{"shell:save_file", run_dialog},
    ShellOperation{"shell:open_url", run_open_url},
    ShellOperation{"shell:open_path", run_open_path},
    ShellOperation{"shell:reveal", run_open_path},
    ShellOperation{"shell:update_check", run_update},
    ShellOperation{"shell:update_install", run_update},
    ShellOperation{"shell:relaunch", run_relaunch},
    ShellOperation{"shell:store", run_store},
};

}  // namespace

const ShellOperation* find_shell_operation(std::string_view name) {
  for (const ShellOperation& operation : kShellOperations) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

void ShellOperation::start(const Json& arguments, ShellServices& services, Done done) const {
  static const Json kEmpty = Json::object();
  const Json& object = arguments.is_object() ? arguments : kEmpty;
  run(name, bridge::Args(name, object), object, services, std::move(done));
}

}  // namespace quillo::host
