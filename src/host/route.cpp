#include "host/route.h"

#include <optional>

#include "platform/paths.h"

namespace quillo::host {

std::expected<Message, std::string> read_message(std::string_view text) {
  // The envelope adds one level above the arguments.
  auto parsed = bridge::parse_message(text, bridge::kMaxArgumentDepth + 1);
  if (!parsed) return std::unexpected(parsed.error());
  Message message{std::move(parsed->value), {}};
  bridge::Json& envelope = message.envelope;
  if (!envelope.is_object() || !envelope.contains("cmd") || !envelope["cmd"].is_string()) {
    return std::unexpected(std::string("cmd is required"));
  }
  message.call.name = envelope["cmd"].get<std::string>();
  message.call.too_deep = parsed->too_deep;
  if (const auto args = envelope.find("args"); args != envelope.end()) {
    message.call.arguments = std::move(*args);
    envelope.erase(args);
  }
  return message;
}

namespace {

constexpr std::string_view kNotChosen = "저장할 곳은 선택 창에서 골라 주세요: ";

// Where a command of the page writes at the request's word; none for the
// commands that write only into the program's own folders.
std::optional<std::string> write_target(const Call& call) {
  const bridge::Json& args = call.arguments;
  if (!args.is_object()) return std::nullopt;
  const bridge::Json* target = nullptr;
  if (call.name == "export_thumbnails" && args.contains("outDir")) {
    target = &args["outDir"];
  } else if (call.name == "gif_build" && args.contains("req") && args["req"].is_object() &&
             args["req"].contains("outPath")) {
    target = &args["req"]["outPath"];
  }
  // Anything but text is the command's own argument error to give.
  if (target == nullptr || !target->is_string()) return std::nullopt;
  return target->get<std::string>();
}

}  // namespace

void route(Call call, ShellServices& services, CommandQueue& queue, Done done) {
  if (call.too_deep) {
    return done(std::unexpected(
        bridge::Args(call.name, bridge::Json::object()).invalid("args", bridge::too_deep_message())));
  }
  if (services.grants != nullptr) {
    if (const auto target = write_target(call);
        target && !services.grants->may_write(platform::path_from_utf8(*target))) {
      return done(std::unexpected(std::string(kNotChosen) + *target));
    }
  }
  if (const ShellOperation* operation = find_shell_operation(call.name)) {
    return operation->start(call.arguments, services, std::move(done));
  }
  queue.submit(std::move(call.name), std::move(call.arguments), std::move(done));
}

}  // namespace quillo::host
