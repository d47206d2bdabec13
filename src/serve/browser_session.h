#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/launch_page.h"
#include "host/shell_ops.h"
#include "serve/server.h"

namespace quillo::serve {

// The page served to a browser window on this machine, as browser mode and
// the Windows window both run it: the server with the embedded page and the
// host's services, and the launch page that hands the browser its address
// without putting the token on a command line.
class BrowserSession {
 public:
  // `services.relaunch` is wrapped so the launch page goes first: a
  // successful relaunch ends this process without running destructors.
  BrowserSession(int port, std::span<const page::EmbeddedFile> page, host::ShellServices services);
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // Binds 127.0.0.1 and starts serving.
  std::expected<void, std::string> start();
  // The page a browser opens; removed with the session.
  std::expected<std::filesystem::path, std::string> write_launch_page();
  const Server& server() const { return server_; }
  void stop() { server_.stop(); }

 private:
  static Options options(int port, std::span<const page::EmbeddedFile> page,
                         host::ShellServices services,
                         std::optional<host::LaunchPage>& launch_page);

  std::optional<host::LaunchPage> launch_page_;
  Server server_;
};

}  // namespace quillo::serve
