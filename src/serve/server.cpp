#include "serve/server.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "host/command_queue.h"
#include "platform/paths.h"
#include "service/server_addresses.h"
#include "service/update_session.h"

namespace quillo::serve {

namespace {

using bridge::Json;

constexpr std::string_view kFileMissing = "파일을 읽을 수 없습니다: ";

// Each open event stream has its own queue, so one slow browser tab never
// reorders or drops another's events.
class EventHub final : public bridge::EventSink {
 public:
  struct Subscriber {
    std::deque<std::string> messages;
  };

  bool emit(std::string_view event, const Json& payload) override {
    const std::string message =
        "event: " + std::string(event) + "\ndata: " + bridge::to_wire(payload) + "\n\n";
    {
      std::lock_guard lock(mutex_);
      for (Subscriber& subscriber : subscribers_) subscriber.messages.push_back(message);
    }
    wake_.notify_all();
    return true;
  }

  std::list<Subscriber>::iterator subscribe() {
    std::lock_guard lock(mutex_);
    subscribers_.emplace_back();
    return std::prev(subscribers_.end());
  }

  void unsubscribe(std::list<Subscriber>::iterator subscriber) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(subscriber);
  }

  // Waits a while for this subscriber's next messages; empty on time-out
  // or when the server stops.
  std::deque<std::string> take(std::list<Subscriber>::iterator subscriber,
                               std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, wait, [&] { return stopping_ || !subscriber->messages.empty(); });
    return std::exchange(subscriber->messages, {});
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Subscriber> subscribers_;
  bool stopping_ = false;
};

std::string cookie_value(const httplib::Request& request, std::string_view name) {
  const std::string header = request.get_header_value("Cookie");
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return {};
}

bool same_secret(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

void refuse(httplib::Response& response) {
  response.status = 403;
  // The refused request's body is left unread, so the connection cannot
  // carry another request: its bytes would be read as the next one's start.
  response.set_header("Connection", "close");
  response.set_content("forbidden", "text/plain; charset=utf-8");
}

}  // namespace

struct Server::State {
  Options options;
  httplib::Server http;
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();
  std::unique_ptr<host::CommandQueue> queue;
  std::thread listener;
  int port = 0;
  std::string csp;

  std::string cookie_name() const { return "quillo_token_" + std::to_string(port); }

  bool host_allowed(const httplib::Request& request) const {
    const std::string suffix = ":" + std::to_string(port);
    const std::string host = request.get_header_value("Host");
    if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
    if (!request.has_header("Origin")) return true;
    const std::string origin = request.get_header_value("Origin");
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
  }

  bool token_given(const httplib::Request& request) const {
    if (request.has_header("X-Quillo-Token")) {
      return same_secret(request.get_header_value("X-Quillo-Token"), options.token);
    }
    return same_secret(cookie_value(request, cookie_name()), options.token);
  }

  void serve_page(const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/" && request.has_param("token")) {
      if (!same_secret(request.get_param_value("token"), options.token)) return refuse(response);
      response.set_header("Set-Cookie", cookie_name() + "=" + options.token +
                                            "; Path=/; HttpOnly; SameSite=Strict");
      response.set_redirect("/");
      return;
    }
    const page::EmbeddedFile* file = page::find_file(options.page, request.path);
    if (file == nullptr) {
      response.status = 404;
      return;
    }
    auto bytes = page::decompress(*file);
    if (!bytes) {
      response.status = 500;
      response.set_content(bytes.error(), "text/plain; charset=utf-8");
      return;
    }
    if (page::is_html(*file)) {
      *bytes = host::page_html(std::move(*bytes));
      response.set_header("Content-Security-Policy", csp);
      response.set_header("Cache-Control", "no-cache");
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content(std::move(*bytes), std::string(file->content_type));
  }

  void invoke(const httplib::Request& request, httplib::Response& response) {
    Json body;
    try {
      body = Json::parse(request.body);
    } catch (const std::exception& e) {
      response.status = 400;
      response.set_content(bridge::to_wire({{"ok", false}, {"error", e.what()}}),
                           "application/json");
      return;
    }
    if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
      response.status = 400;
      response.set_content(bridge::to_wire({{"ok", false}, {"error", "cmd is required"}}),
                           "application/json");
      return;
    }
    const std::string name = body["cmd"].get<std::string>();
    Json arguments = body.contains("args") ? body["args"] : Json::object();

    auto promise = std::make_shared<std::promise<bridge::Reply>>();
    auto future = promise->get_future();
    auto done = [promise](bridge::Reply reply) { promise->set_value(std::move(reply)); };
    if (host::is_shell_operation(name)) {
      host::run_shell_operation(name, arguments, options.services, std::move(done));
    } else {
      queue->submit(name, std::move(arguments), std::move(done));
    }
    // An update download may take minutes: a stopping server answers now
    // rather than holding up the program's exit until it ends.
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      if (hub->stopping()) {
        response.status = 503;
        response.set_content(bridge::to_wire({{"ok", false}, {"error", "stopping"}}),
                             "application/json");
        return;
      }
    }
    const bridge::Reply reply = future.get();
    const Json answer = reply ? Json{{"ok", true}, {"value", *reply}}
                              : Json{{"ok", false}, {"error", reply.error()}};
    response.set_content(bridge::to_wire(answer), "application/json");
  }

  void stream_events(httplib::Response& response) {
    response.set_header("Cache-Control", "no-cache");
    auto subscriber = hub->subscribe();
    auto hub_ref = hub;
    response.set_chunked_content_provider(
        "text/event-stream",
        [hub_ref, subscriber, opened = false](std::size_t, httplib::DataSink& sink) mutable {
          if (!opened) {
            // Lets the browser see the stream as open before any event.
            opened = true;
            const std::string hello = ": open\n\n";
            return sink.write(hello.data(), hello.size());
          }
          if (hub_ref->stopping()) return false;
          auto messages = hub_ref->take(subscriber, std::chrono::seconds(5));
          if (messages.empty()) {
            if (hub_ref->stopping()) return false;
            // A comment now and then finds out whether the browser left.
            const std::string ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          for (const std::string& message : messages) {
            if (!sink.write(message.data(), message.size())) return false;
          }
          return true;
        },
        [hub_ref, subscriber](bool) { hub_ref->unsubscribe(subscriber); });
  }

  void serve_file(const httplib::Request& request, httplib::Response& response) {
    const std::string text = request.get_param_value("path");
    const std::filesystem::path path = platform::path_from_utf8(text);
    std::error_code error;
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, error)) {
      response.status = 404;
      response.set_content(std::string(kFileMissing) + text, "text/plain; charset=utf-8");
      return;
    }
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, error);
    if (!*stream || error) {
      response.status = 404;
      response.set_content(std::string(kFileMissing) + text, "text/plain; charset=utf-8");
      return;
    }
    // A file from disk must never run script in the page's origin.
    response.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-cache");
    response.set_content_provider(
        static_cast<std::size_t>(size), std::string(page::content_type_for(path.string())),
        [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
          stream->seekg(static_cast<std::streamoff>(offset));
          stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          const auto got = stream->gcount();
          if (got <= 0) return false;
          return sink.write(buffer.data(), static_cast<std::size_t>(got));
        });
  }
};

Server::Server(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  if (state_->options.token.empty()) state_->options.token = random_token();
  state_->csp = host::page_policy();
  state_->queue = std::make_unique<host::CommandQueue>(state_->hub);
  host::ShellServices& services = state_->options.services;
  if (!services.events) services.events = state_->hub;
  if (services.updates == nullptr) services.updates = &service::update_session();
}

Server::~Server() { stop(); }

std::expected<int, std::string> Server::start() {
  State& s = *state_;
  s.http.set_payload_max_length(64u << 20);
  // Idle browser connections otherwise hold up a stop for several seconds.
  s.http.set_keep_alive_timeout(2);
  s.http.set_pre_routing_handler(
      [&s](const httplib::Request& request, httplib::Response& response) {
        if (!s.host_allowed(request)) {
          refuse(response);
          return httplib::Server::HandlerResponse::Handled;
        }
        if (request.path.starts_with("/api/") && !s.token_given(request)) {
          refuse(response);
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });
  s.http.Post("/api/invoke", [&s](const httplib::Request& request, httplib::Response& response) {
    s.invoke(request, response);
  });
  s.http.Get("/api/events", [&s](const httplib::Request&, httplib::Response& response) {
    s.stream_events(response);
  });
  s.http.Get("/api/file", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_file(request, response);
  });
  s.http.Get("/api/.*",
             [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  s.http.Get(".*", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_page(request, response);
  });

  if (s.options.port == 0) {
    s.port = s.http.bind_to_any_port("127.0.0.1");
    if (s.port < 0) return std::unexpected(std::string("cannot listen on 127.0.0.1"));
  } else {
    if (!s.http.bind_to_port("127.0.0.1", s.options.port)) {
      return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(s.options.port));
    }
    s.port = s.options.port;
  }
  s.listener = std::thread([&s] { s.http.listen_after_bind(); });
  // A stop that came before the loop started would be lost and leave the
  // loop running forever, so return only once it runs.
  for (int waited = 0; !s.http.is_running(); ++waited) {
    if (waited == 5000) {
      s.http.stop();
      return std::unexpected(std::string("the server did not start"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return s.port;
}

void Server::stop() {
  State& s = *state_;
  s.hub->stop();
  s.http.stop();
  if (s.listener.joinable()) s.listener.join();
}

int Server::port() const { return state_->port; }
const std::string& Server::token() const { return state_->options.token; }
std::string Server::address() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->options.token;
}
bridge::EventSink& Server::events() { return *state_->hub; }

std::string random_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace quillo::serve
