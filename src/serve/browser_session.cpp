/*
 * Joins a server to the launch page that points a browser at it. start() has to succeed before
 * write_launch_page(), which writes the address the server then has. The relaunch wrapper refers
 * to launch_page_, so that member is declared ahead of the server that holds the wrapper.
 */
#include "serve/browser_session.h"

#include <utility>

namespace quillo::serve {

Options BrowserSession::options(int port, std::span<const page::EmbeddedFile> page,
                                host::ShellServices services,
                                std::optional<host::LaunchPage>& launch_page) {
  Options options;
  options.port = port;
  options.page = page;
  // An empty relaunch stays empty, so code testing for it still sees none. If relaunching fails,
  // the launch page is already gone.
  if (services.relaunch) {
    services.relaunch = [&launch_page, relaunch = std::move(services.relaunch)] {
      launch_page.reset();
      return relaunch();
    };
  }
  options.services = std::move(services);
  return options;
}

BrowserSession::BrowserSession(int port, std::span<const page::EmbeddedFile> page,
                               host::ShellServices services)
    : server_(options(port, page, std::move(services), launch_page_)) {}

std::expected<void, std::string> BrowserSession::start() {
  auto port = server_.start();
  if (!port) return std::unexpected(port.error());
  return {};
}

std::expected<std::filesystem::path, std::string> BrowserSession::write_launch_page() {
  auto written = host::LaunchPage::write(server_.address());
  if (!written) return std::unexpected(written.error());
  launch_page_.emplace(std::move(*written));
  return launch_page_->path();
}

}  // namespace quillo::serve
