#include "host/route.h"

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

void route(Call call, ShellServices& services, CommandQueue& queue, Done done) {
  if (call.too_deep) {
    return done(std::unexpected(
        bridge::Args(call.name, bridge::Json::object()).invalid("args", bridge::too_deep_message())));
  }
  if (const ShellOperation* operation = find_shell_operation(call.name)) {
    return operation->start(call.arguments, services, std::move(done));
  }
  queue.submit(std::move(call.name), std::move(call.arguments), std::move(done));
}

}  // namespace quillo::host
