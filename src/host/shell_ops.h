#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_table.h"
#include "bridge/event_sink.h"
#include "host/grants.h"
#include "service/update_session.h"

namespace quillo::host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "jpg"
};

enum class DialogKind { OpenFiles, PickFolder, SaveFile };

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFiles;
  std::string title;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string default_path;
};

// The chosen paths (empty when the user cancelled), or why no dialog could
// be shown.
using DialogAnswer = std::expected<std::vector<std::string>, std::string>;

// File dialogs. `done` runs exactly once, on any thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) = 0;
};

// The system opener: default browser, default application, file manager.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
  virtual std::expected<void, std::string> open_path(const std::string& path) = 0;
  virtual std::expected<void, std::string> reveal(const std::string& path) = 0;
};

struct ShellServices {
  Dialogs* dialogs = nullptr;  // null: no dialog can be shown here
  Opener* opener = nullptr;
  std::function<std::expected<void, std::string>()> relaunch{};
  // The updater: the found release lives here between the page's check and
  // its install. Null: updates are not offered by this host.
  service::UpdateSession* updates = nullptr;
  // Where "update-progress" goes while an install downloads; shared, as a
  // download may outlast the caller that started it.
  std::shared_ptr<bridge::EventSink> events{};
  // What the page may read and have written. The dialogs' answers are
  // granted here; the loopback hosts check reads and writes against it.
  // Null: nothing is granted or checked (the desktop window, whose page no
  // other program can reach).
  Grants* grants = nullptr;
};

using Done = std::function<void(bridge::Reply)>;

// One of the hosts' own operations ("shell:…"), beside the core's command
// table. `done` runs exactly once; the dialogs and the update operations
// answer later, from another thread, so neither ever holds up the caller.
struct ShellOperation {
  std::string_view name;
  void (*run)(std::string_view name, const bridge::Args& args, const bridge::Json& object,
              ShellServices& services, Done done);

  // Reads the arguments with the same rules as the core's commands.
  void start(const bridge::Json& arguments, ShellServices& services, Done done) const;
};

const ShellOperation* find_shell_operation(std::string_view name);

// True for http and https addresses (either case), the only ones handed to
// the browser.
bool is_web_address(std::string_view url);

}  // namespace quillo::host
