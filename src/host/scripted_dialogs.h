#pragma once
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "host/shell_ops.h"

namespace quillo::host {

// Dialog answers read from a JSON file, for runs without a person at the
// screen (browser tests). The file maps an operation to its answers in the
// order they are to be given:
//   {"shell:open_files": [["/a.jpg", "/b.png"], []],
//    "shell:pick_folder": ["/out", null],
//    "shell:save_file": ["/out/anim.gif"]}
// An open_files answer is a list of paths ([] = cancelled); a folder or
// save answer is a path or null (cancelled). A dialog asked for after its
// answers ran out is an error reply.
class ScriptedDialogs final : public Dialogs {
 public:
  static std::expected<ScriptedDialogs, std::string> from_json_text(const std::string& text);
  static std::expected<ScriptedDialogs, std::string> from_file(const std::filesystem::path& path);

  ScriptedDialogs(ScriptedDialogs&& other) noexcept : answers_(std::move(other.answers_)) {}

  void show(const DialogRequest& request, std::function<void(DialogAnswer)> done) override;

 private:
  ScriptedDialogs() = default;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::vector<std::string>>, std::less<>> answers_;
};

}  // namespace quillo::host
