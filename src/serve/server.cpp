#include "serve/server.h"

#include <microhttpd.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "host/command_queue.h"
#include "host/page_response.h"
#include "host/route.h"
#include "imaging/cache_folder.h"
#include "platform/large_memory.h"
#include "platform/paths.h"
#include "serve/drop_folder.h"
#include "serve/event_hub.h"
#include "serve/header_gate.h"
#include "serve/http_io.h"
#include "serve/intake.h"
#include "serve/loopback_listener.h"
#include "serve/parking.h"
#include "service/update_session.h"

namespace quillo::serve {

namespace {

using bridge::Json;

constexpr std::string_view kFileMissing = "파일을 읽을 수 없습니다: ";

// Beside the picture cache rather than in it: the cache's trimming must
// never take a photo the page still lists.
constexpr const char* kDropParent = "quillo-thumbnail-drops";

// What one client may make the server hold. The request line and headers
// live in the connection's own memory pool; a request that outgrows it is
// answered 414 or 431 and closed. Only a caller with the token gets as far
// as sending a body.
constexpr std::size_t kConnectionMemory = 64 * 1024;
// The largest call the page makes (an export of a few thousand photos with
// their curves and insets) stays well below this.
constexpr std::size_t kBodyLimit = 8u << 20;
// Bodies held at once across every connection, beyond the small ones.
constexpr std::size_t kBodyBudget = 24u << 20;
// New connections wait at the header gate, which gives each this long for
// its whole headers. A connection the daemon holds gets the header time
// between bytes of a later request on it, and the longer idle time once
// a request's headers are in.
constexpr std::chrono::seconds kHeaderDeadline{2};
constexpr unsigned kHeaderSeconds = 2;
constexpr unsigned kIdleSeconds = 15;
constexpr unsigned kMaxConnections = 512;
// Kept for requests that carry the page's token or file key: a browser
// opens six connections to a host at most, a few more over a restart.
constexpr unsigned kSlotsForThePage = 64;
// The gate keeps to kMaxConnections; the daemon's own limit stays above
// it, as a connection handed to a full daemon would stop it for good.
constexpr unsigned kDaemonLimit = kMaxConnections + 16;
// A comment on every stream now and then finds out which browsers left.
constexpr std::chrono::seconds kStreamPing{15};
// Seconds after a large body goes in which freed memory is given back.
constexpr int kTrimSeconds = 3;

// One call on its way through the command queue.
struct PendingCall {
  Parking::Spot spot;
  std::optional<bridge::Reply> reply;
  bool malformed = false;  // the body was no call at all: the reply is why
};

// What the daemon keeps for one request between the calls of its handler.
struct Exchange {
  explicit Exchange(BodyBudget& budget) : claim(budget) {}
  std::string body;
  BodyClaim claim;
  unsigned refused = 0;  // the status of a body that will not be read
  std::shared_ptr<PendingCall> call;
  std::string drop_route;  // which drop route, for those
  std::optional<DropWrite> drop;
};

}  // namespace

struct Server::State {
  Options options;
  std::shared_ptr<Parking> parking = std::make_shared<Parking>();
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>(parking);
  std::unique_ptr<host::CommandQueue> queue;
  host::Grants own_grants;
  BodyBudget body_budget{kBodyBudget};
  std::unique_ptr<DropFolder> drops;
  Intake quick_intake;
  Intake bulk_intake;
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<HeaderGate> gate;
  // Connections the gate has handed to the daemon and the daemon has not
  // yet closed.
  std::atomic<std::size_t> in_daemon{0};
  int port = 0;
  std::string csp;
  // Decompressed once: the daemon's one thread must not spend its time on
  // the same page files again and again.
  std::map<std::string, std::string, std::less<>> page_cache;
  std::thread pinger;
  std::mutex pinger_mutex;
  std::condition_variable pinger_wake;
  bool pinger_stop = false;

  bool host_allowed(MHD_Connection* connection) const {
    const std::string suffix = ":" + std::to_string(port);
    const std::string host = header(connection, "Host");
    if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
    if (!has_header(connection, "Origin")) return true;
    const std::string origin = header(connection, "Origin");
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
  }

  // Only ever a header the page's own script sets: a browser sends cookies
  // to every port of a host alike, so any cookie is ignored.
  bool token_given(MHD_Connection* connection) const {
    return same_secret(header(connection, "X-Quillo-Token"), options.token);
  }

  // An <img> cannot send a header, so picture addresses carry the file key
  // instead; it opens the file route and nothing else.
  bool file_key_given(MHD_Connection* connection, const std::string& path) const {
    if (path != "/api/file") return false;
    const char* key = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "key");
    return key != nullptr && same_secret(key, options.file_key);
  }

  // The commands and local files answer only the page itself: a request
  // that the browser says comes from anywhere else is refused, even with
  // the token.
  static bool from_the_page(MHD_Connection* connection) {
    return !has_header(connection, "Sec-Fetch-Site") ||
           header(connection, "Sec-Fetch-Site") == "same-origin";
  }

  MHD_Result serve_page(MHD_Connection* connection, const std::string& path) {
    const page::EmbeddedFile* file = page::find_file(options.page, path);
    if (file == nullptr) return send_text(connection, 404, "", "text/plain; charset=utf-8");
    auto cached = page_cache.find(file->path);
    if (cached == page_cache.end()) {
      auto bytes = host::page_file_bytes(*file);
      if (!bytes) return send_text(connection, 500, bytes.error(), "text/plain; charset=utf-8");
      cached = page_cache.emplace(std::string(file->path), std::move(*bytes)).first;
    }
    const std::string& bytes = cached->second;
    MHD_Response* response = with_common_headers(MHD_create_response_from_buffer(
        bytes.size(), const_cast<char*>(bytes.data()), MHD_RESPMEM_PERSISTENT));
    MHD_add_response_header(response, "Content-Type", std::string(file->content_type).c_str());
    add_headers(response, host::page_file_headers(*file, csp));
    return send(connection, 200, response);
  }

  MHD_Result serve_file(MHD_Connection* connection) {
    const char* given = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "path");
    const std::string text = given != nullptr ? given : "";
    const std::filesystem::path path = platform::path_from_utf8(text);
    const auto missing = [&] {
      return send_text(connection, 404, std::string(kFileMissing) + text,
                       "text/plain; charset=utf-8");
    };
    // Refused like a missing file: the answer tells nothing about what
    // exists outside what the page was given.
    if (!path.is_absolute() || !options.services.grants->may_read(path)) return missing();
    const auto file = platform::open_regular_descriptor(path);
    if (!file) return missing();
    // Sent from the file by the kernel: no thread and no buffer per file.
    MHD_Response* response = MHD_create_response_from_fd64(file->size, file->descriptor);
    if (response == nullptr) {
      ::close(file->descriptor);
      return missing();
    }
    with_common_headers(response);
    MHD_add_response_header(response, "Content-Type",
                            std::string(page::content_type_for(path.string())).c_str());
    add_headers(response, host::local_file_headers());
    MHD_add_response_header(response, "Cache-Control", "no-cache");
    return send(connection, 200, response);
  }

  MHD_Result stream_events(MHD_Connection* connection) {
    EventHub::Subscriber* subscriber = hub->subscribe(connection);
    if (subscriber == nullptr) {
      // A parked stream learns that its reader left only when next written
      // to: this finds the gone ones, so the page's next try gets a slot.
      hub->publish(": ping\n\n");
      return send_text(connection, 503, "too many event streams", "text/plain; charset=utf-8");
    }
    struct Reader {
      std::shared_ptr<EventHub> hub;
      EventHub::Subscriber* subscriber;
    };
    auto* reader = new Reader{hub, subscriber};
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, 4096,
        [](void* cls, uint64_t, char* buffer, std::size_t max) -> ssize_t {
          auto* r = static_cast<Reader*>(cls);
          return r->hub->read(*r->subscriber, buffer, max);
        },
        reader,
        [](void* cls) {
          auto* r = static_cast<Reader*>(cls);
          r->hub->unsubscribe(r->subscriber);
          delete r;
        });
    with_common_headers(response);
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    MHD_add_response_header(response, "Cache-Control", "no-cache");
    return send(connection, 200, response);
  }

  // Hands the body to the intake, which reads it and starts the call, and
  // parks the connection until the answer is there.
  MHD_Result invoke(MHD_Connection* connection, Exchange& exchange) {
    auto call = std::make_shared<PendingCall>();
    call->spot.connection = connection;
    exchange.call = call;
    // Everyday calls never queue behind the reading of a large one.
    Intake& intake = exchange.body.size() <= kSmallBody ? quick_intake : bulk_intake;
    intake.post([this, call, body = std::move(exchange.body),
                 claim = std::make_shared<BodyClaim>(std::move(exchange.claim))] {
      const auto answer = [call, parking = parking](bridge::Reply reply, bool malformed) {
        auto lock = parking->lock();
        call->reply = std::move(reply);
        call->malformed = malformed;
        parking->wake(call->spot);
      };
      auto message = host::read_message(body);
      if (!message) return answer(std::unexpected(message.error()), true);
      host::route(std::move(message->call), options.services, *queue,
                  [answer](bridge::Reply reply) { answer(std::move(reply), false); });
    });
    return answer_when_ready(connection, *call);
  }

  MHD_Result answer_when_ready(MHD_Connection* connection, PendingCall& call) {
    {
      auto lock = parking->lock();
      parking->arrived(call.spot);
      if (!call.reply) {
        // An update download may take minutes: a stopping server answers
        // now rather than holding up the program's exit until it ends.
        if (parking->stopping()) {
          lock.unlock();
          return send_json(connection, 503, {{"ok", false}, {"error", "stopping"}});
        }
        parking->park(call.spot);
        return MHD_YES;
      }
    }
    const bridge::Reply& reply = *call.reply;
    if (call.malformed)
      return send_json(connection, 400, {{"ok", false}, {"error", reply.error()}});
    return send_json(connection, 200,
                     reply ? Json{{"ok", true}, {"value", *reply}}
                           : Json{{"ok", false}, {"error", reply.error()}});
  }

  MHD_Result handle(MHD_Connection* connection, const std::string& path, const std::string& method,
                    const char* upload, std::size_t* upload_size, void** context) {
    auto* exchange = static_cast<Exchange*>(*context);
    const bool is_call = path == "/api/invoke";
    if (exchange == nullptr) {
      // The headers are in; the body, if any, has not been read.
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, kIdleSeconds);
      if (!host_allowed(connection)) return refuse(connection);
      if (path.starts_with("/api/") &&
          (!(token_given(connection) || file_key_given(connection, path)) ||
           !from_the_page(connection))) {
        return refuse(connection);
      }
      if (path.starts_with("/api/drop")) {
        if (method != "POST") return send_text(connection, 405, "", "text/plain; charset=utf-8");
        return start_drop(connection, path, context);
      }
      if (is_call != (method == "POST")) {
        return send_text(connection, 405, "", "text/plain; charset=utf-8");
      }
      if (!is_call) {
        if (path == "/api/events") return stream_events(connection);
        if (path == "/api/file") return serve_file(connection);
        if (path.starts_with("/api/")) return send_text(connection, 404, "", "text/plain");
        return serve_page(connection, path);
      }
      // A body announced too large is refused before a byte of it is read;
      // one announced within limits holds its whole share from the start,
      // so bodies that fit are taken whole rather than all cut off half way.
      const std::size_t announced = content_length(connection);
      if (announced > kBodyLimit) return refuse_body(connection, 413, "request too large");
      auto fresh = std::make_unique<Exchange>(body_budget);
      if (!fresh->claim.grow(announced)) return refuse_body(connection, 503, "busy");
      *context = fresh.release();
      return MHD_YES;
    }
    if (!exchange->drop_route.empty())
      return continue_drop(connection, *exchange, upload, upload_size);
    if (*upload_size != 0) {
      const std::size_t total = exchange->body.size() + *upload_size;
      if (exchange->refused == 0 && total > kBodyLimit) exchange->refused = 413;
      if (exchange->refused == 0 && !exchange->claim.grow(total)) exchange->refused = 503;
      if (exchange->refused == 0) {
        exchange->body.append(upload, *upload_size);
      } else {
        exchange->body = std::string();
      }
      *upload_size = 0;
      return MHD_YES;
    }
    if (exchange->refused == 413) {
      return send_json(connection, 413, {{"ok", false}, {"error", "request too large"}});
    }
    if (exchange->refused == 503) {
      return send_json(connection, 503, {{"ok", false}, {"error", "busy"}});
    }
    if (!exchange->call) return invoke(connection, *exchange);
    return answer_when_ready(connection, *exchange->call);
  }

  // The drop routes: a batch's plan before any byte is sent, one file's
  // bytes, and the release of a file the page no longer lists. A file goes
  // to disk as it arrives and is never held whole, so its route alone takes
  // bodies past the calls' limit. The plan and the file are refused before
  // the body is read.
  MHD_Result start_drop(MHD_Connection* connection, const std::string& path, void** context) {
    auto exchange = std::make_unique<Exchange>(body_budget);
    exchange->drop_route = path;
    if (path == "/api/drop") {
      // The size must be known before the first byte, to be judged.
      if (!has_header(connection, "Content-Length")) {
        return refuse_body(connection, 411, "length required");
      }
      auto write = drops->begin(argument(connection, "name"), content_length(connection));
      if (!write) return refuse_body(connection, write.error().status, write.error().text.c_str());
      exchange->drop.emplace(std::move(*write));
    } else if (path != "/api/drop/plan" && path != "/api/drop/release") {
      return send_text(connection, 404, "", "text/plain; charset=utf-8");
    }
    *context = exchange.release();
    return MHD_YES;
  }

  MHD_Result continue_drop(MHD_Connection* connection, Exchange& exchange, const char* upload,
                           std::size_t* upload_size) {
    if (*upload_size != 0) {
      // A body sent to the other routes is read and ignored.
      if (exchange.drop) exchange.drop->append(std::string_view(upload, *upload_size));
      *upload_size = 0;
      return MHD_YES;
    }
    const auto refused = [&](const DropRefusal& why) {
      return send_json(connection, why.status, {{"ok", false}, {"error", why.text}});
    };
    if (exchange.drop) {
      auto stored = exchange.drop->finish();
      exchange.drop.reset();
      if (!stored) return refused(stored.error());
      return send_json(connection, 200, {{"ok", true}, {"value", platform::path_to_utf8(*stored)}});
    }
    if (exchange.drop_route == "/api/drop/plan") {
      auto checked = drops->check_batch(number_argument(connection, "count"),
                                        number_argument(connection, "largest"),
                                        number_argument(connection, "total"));
      if (!checked) return refused(checked.error());
    } else {
      drops->release(platform::path_from_utf8(argument(connection, "path")));
    }
    return send_json(connection, 200, {{"ok", true}, {"value", nullptr}});
  }

  // Pings the event streams, and gives the memory of large bodies back to
  // the system once they are gone: the allocator otherwise keeps it for
  // photos (see keep_freed_blocks_for_reuse), and a burst of big calls
  // would leave the program that much larger for good. The parsed call
  // outlives its body while the command runs, so the giving back is
  // repeated for a few seconds.
  void look_after_streams_and_memory() {
    std::unique_lock lock(pinger_mutex);
    int seconds = 0;
    int trims_left = 0;
    while (!pinger_wake.wait_for(lock, std::chrono::seconds(1), [&] { return pinger_stop; })) {
      if (body_budget.take_large_freed()) trims_left = kTrimSeconds;
      if (trims_left > 0) {
        --trims_left;
        platform::give_back_freed_memory();
      }
      if (++seconds % kStreamPing.count() == 0) hub->publish(": ping\n\n");
    }
  }
};

Server::Server(Options options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  if (state_->options.token.empty()) state_->options.token = random_token();
  if (state_->options.file_key.empty()) state_->options.file_key = random_token();
  state_->csp = host::page_policy();
  state_->queue = std::make_unique<host::CommandQueue>(state_->hub);
  host::ShellServices& services = state_->options.services;
  if (!services.events) services.events = state_->hub;
  if (services.updates == nullptr) services.updates = &service::update_session();
  if (services.grants == nullptr) {
    services.grants = &state_->own_grants;
    // The pictures the core derives (list pictures, frames, stills) are
    // the page's to show; the program's own records never are.
    services.grants->allow_read(imaging::cache_root());
    services.grants->deny(platform::usage_folder());
  }
  const std::filesystem::path cache = platform::user_cache_folder();
  state_->drops = std::make_unique<DropFolder>(cache.empty() ? cache : cache / kDropParent,
                                               state_->options.drops, *services.grants);
}

Server::~Server() { stop(); }

std::expected<int, std::string> Server::start() {
  State& s = *state_;
  raise_open_file_limit();
  auto socket = listen_on_loopback(s.options.port);
  if (!socket) return std::unexpected(socket.error());
  s.port = bound_port(*socket);

  const auto on_request = [](void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* upload,
                             std::size_t* upload_size, void** context) -> MHD_Result {
    return static_cast<State*>(cls)->handle(connection, url, method, upload, upload_size, context);
  };
  const auto on_connection = [](void* cls, MHD_Connection*, void**,
                                enum MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) --static_cast<State*>(cls)->in_daemon;
  };
  const auto on_completed = [](void* cls, MHD_Connection*, void** context,
                               MHD_RequestTerminationCode) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange != nullptr && exchange->call) {
      auto lock = static_cast<State*>(cls)->parking->lock();
      static_cast<State*>(cls)->parking->arrived(exchange->call->spot);
    }
    delete exchange;
    *context = nullptr;
  };
  s.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME |
          MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC,
      0, nullptr, nullptr, +on_request, &s, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, kHeaderSeconds, MHD_OPTION_CONNECTION_LIMIT, kDaemonLimit,
      MHD_OPTION_NOTIFY_COMPLETED, +on_completed, &s, MHD_OPTION_NOTIFY_CONNECTION, +on_connection,
      &s, MHD_OPTION_END);
  if (s.daemon == nullptr) {
    close_socket(*socket);
    return std::unexpected(std::string("the server did not start"));
  }
  s.gate = std::make_unique<HeaderGate>(
      *socket, s.daemon, s.in_daemon,
      HeaderGate::Limits{.deadline = kHeaderDeadline,
                         .header_bytes = kConnectionMemory,
                         .max_connections = kMaxConnections,
                         .open_slots = kMaxConnections - kSlotsForThePage});
  s.pinger = std::thread([&s] { s.look_after_streams_and_memory(); });
  return s.port;
}

void Server::stop() {
  State& s = *state_;
  if (s.daemon == nullptr) return;
  s.gate.reset();
  {
    std::lock_guard lock(s.pinger_mutex);
    s.pinger_stop = true;
  }
  s.pinger_wake.notify_all();
  s.pinger.join();
  // No call starts from here on; those parked are woken below to answer.
  s.quick_intake.stop();
  s.bulk_intake.stop();
  {
    auto lock = s.parking->lock();
    s.parking->stop_and_wake_all(lock);
  }
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  // Every request has ended, so no dropped file is open any more.
  s.drops->remove_all();
}

int Server::port() const { return state_->port; }
const std::string& Server::token() const { return state_->options.token; }
const std::string& Server::file_key() const { return state_->options.file_key; }
std::string Server::address() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/#token=" + state_->options.token +
         "&key=" + state_->options.file_key;
}
bridge::EventSink& Server::events() { return *state_->hub; }
std::filesystem::path Server::drop_folder() const { return state_->drops->folder(); }

std::string random_token() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace quillo::serve
