#pragma once
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "bridge/event_sink.h"
#include "host/shell_ops.h"
#include "page/page.h"
#include "serve/drop_folder.h"

namespace quillo::serve {

struct Options {
  int port = 0;  // 0: any free port
  std::span<const page::EmbeddedFile> page;
  // Events default to the page's event stream, updates to the program's
  // own updater. Grants default to the server's own: the picture cache readable, the
  // data folder never, and the rest as the dialogs answer.
  host::ShellServices services;
  std::string token;     // empty: a fresh random one
  std::string file_key;  // empty: a fresh random one
  DropLimits drops;
};

// The page and the commands over HTTP on 127.0.0.1, for a browser on the
// same machine. Only a caller that sends the per-run token as a header and
// names this server in Host and Origin reaches the commands; picture
// addresses carry a second key that opens the file route alone. Both reach
// the page in its address's fragment, which the browser never sends to any
// server, and never sit in a cookie, which every port of 127.0.0.1 shares.
// A browser's drop carries bytes, not paths: the page sends each dropped
// file to the drop route, which keeps it in a private folder of this
// session and answers the path the page then uses like a picked one.
class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own.
  std::expected<int, std::string> start();
  void stop();

  int port() const;
  const std::string& token() const;
  const std::string& file_key() const;
  // What to open in the browser: http://127.0.0.1:PORT/#token=TOKEN&key=KEY
  std::string address() const;
  // Where this session keeps the files dropped on the page; empty until
  // the first drop, and again once the server stops.
  std::filesystem::path drop_folder() const;
  // Where the running commands' events go; each open /api/events stream
  // gets them in emit order.
  bridge::EventSink& events();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 32 bytes from the system's CSPRNG, as hexadecimal text.
std::string random_token();

}  // namespace quillo::serve
