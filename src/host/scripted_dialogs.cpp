/*
 * Plays back prepared answers instead of opening dialogs. The JSON text is checked and sorted into
 * one queue per operation name; a request then takes the front answer of its operation's queue and
 * passes it to the callback before returning. An empty list stands for a cancelled dialog.
 */
#include "host/scripted_dialogs.h"

#include <fstream>
#include <iterator>

#include "bridge/json.h"

namespace quillo::host {

namespace {

constexpr std::string_view kExhausted = "준비된 대화 상자 응답이 더 없습니다: ";

// These names must stay equal to the keys the parser accepts, since `show` finds the queue by
// them.
std::string_view operation_of(DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFiles:
      return "shell:open_files";
    case DialogKind::PickFolder:
      return "shell:pick_folder";
    case DialogKind::SaveFile:
      return "shell:save_file";
  }
  return "";
}

}  // namespace

std::expected<ScriptedDialogs, std::string> ScriptedDialogs::from_json_text(
    const std::string& text) {
  ScriptedDialogs dialogs;
  // Malformed JSON and answers of the wrong type, such as a number for a folder, arrive as
  // exceptions and become the error result.
  try {
    const bridge::Json script = bridge::Json::parse(text);
    if (!script.is_object()) return std::unexpected("dialog script: expected a JSON object");
    for (const auto& [operation, answers] : script.items()) {
      if (operation != "shell:open_files" && operation != "shell:pick_folder" &&
          operation != "shell:save_file") {
        return std::unexpected("dialog script: unknown operation " + operation);
      }
      if (!answers.is_array()) {
        return std::unexpected("dialog script: " + operation + " needs a list of answers");
      }
      auto& queue = dialogs.answers_[operation];
      for (const bridge::Json& answer : answers) {
        if (operation == "shell:open_files") {
          queue.push_back(answer.get<std::vector<std::string>>());
        } else if (answer.is_null()) {
          queue.push_back({});
        } else {
          queue.push_back({answer.get<std::string>()});
        }
      }
    }
  } catch (const std::exception& e) {
    return std::unexpected("dialog script: " + std::string(e.what()));
  }
  return dialogs;
}

std::expected<ScriptedDialogs, std::string> ScriptedDialogs::from_file(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("dialog script: cannot read " + path.string());
  return from_json_text({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

void ScriptedDialogs::show(const DialogRequest& request, std::function<void(DialogAnswer)> done) {
  const std::string_view operation = operation_of(request.kind);
  // Stands when the operation has no queue or an empty one. With "/out" and null scripted for a
  // folder, the first call gets "/out", the second an empty list, the third this error.
  DialogAnswer answer = std::unexpected(std::string(kExhausted) + std::string(operation));
  {
    std::lock_guard lock(mutex_);
    auto found = answers_.find(operation);
    if (found != answers_.end() && !found->second.empty()) {
      answer = std::move(found->second.front());
      found->second.pop_front();
    }
  }
  // Runs after the lock is released, so the callback may ask for another dialog without
  // deadlocking.
  done(std::move(answer));
}

}  // namespace quillo::host
