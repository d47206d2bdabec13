// The session both loopback hosts start: the launch page that hands the
// browser its address, and the page's relaunch, which must not leave that
// page (and its token) behind when the process is replaced.
#include "serve/browser_session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/service/service_doubles.h"

namespace {

using quillo::bridge::Json;
using quillo::service::testing::ScopedEnv;
namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BrowserSession, LaunchPageForwardsToTheAddressAndGoesBeforeARelaunch) {
  // The folder is emptied first so that a page left by an earlier run cannot affect the checks,
  // and the variable is set before a session exists to read it.
  const fs::path runtime = fs::temp_directory_path() / "quillo-browser-session-test";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.string());

  // The callback below holds references to these locals, so they are declared outside the
  // session's block and outlive it. The empty optional means that relaunch has not been called
  // yet, which differs from a call that found no page.
  std::mutex mutex;
  std::condition_variable relaunched;
  std::optional<bool> page_there_at_relaunch;
  fs::path launch_page;
  quillo::host::ShellServices services;
  // Looks for the page at the moment of the call, as a later look could not tell the order.
  // Returning an error lets the test process carry on.
  services.relaunch = [&]() -> std::expected<void, std::string> {
    std::lock_guard lock(mutex);
    page_there_at_relaunch = fs::exists(launch_page);
    relaunched.notify_all();
    return std::unexpected(std::string("not in a test"));
  };
  {
    quillo::serve::BrowserSession session(0, quillo::page::embedded_files(), std::move(services));
    ASSERT_TRUE(session.start());
    auto written = session.write_launch_page();
    ASSERT_TRUE(written) << written.error();
    {
      // The callback reads launch_page under the same mutex, possibly on another thread.
      std::lock_guard lock(mutex);
      launch_page = *written;
    }
    // The fragment's "&" is written as an attribute must hold it.
    std::string address = session.server().address();
    // Each step resumes 5 characters on, the length of "&amp;". With an "&" at 30 the next search
    // starts at 35; starting at 30 would find the same "&" again and never end.
    for (std::size_t at = address.find('&'); at != std::string::npos;
         at = address.find('&', at + 5)) {
      address.replace(at, 1, "&amp;");
    }
    EXPECT_NE(read_text(*written).find("url=" + address + "\""), std::string::npos);
#ifndef _WIN32
    // The page holds the session's address, so on these systems its mode must be exactly 0600.
    EXPECT_EQ(fs::status(*written).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    httplib::Client client("127.0.0.1", session.server().port());
    client.set_read_timeout(10, 0);
    const Json call = {{"cmd", "shell:relaunch"}, {"args", Json::object()}};
    auto answer = client.Post("/api/invoke", {{"X-Quillo-Token", session.server().token()}},
                              call.dump(), "application/json");
    ASSERT_TRUE(answer);
    // The call is answered with ok although the callback returns an error, so this answer says
    // nothing about the relaunch itself. That is awaited separately below.
    EXPECT_EQ(Json::parse(answer->body)["ok"], true);
    std::unique_lock lock(mutex);
    // The predicate covers a relaunch that came before the wait began, whose notification would
    // otherwise be missed.
    ASSERT_TRUE(relaunched.wait_for(lock, std::chrono::seconds(20),
                                    [&] { return page_there_at_relaunch.has_value(); }));
    EXPECT_FALSE(*page_there_at_relaunch);
  }

  // A second session's page goes with the session.
  fs::path second;
  {
    // No relaunch happens here, so the page's removal can only come from the end of the session.
    quillo::serve::BrowserSession session(0, quillo::page::embedded_files(), {});
    ASSERT_TRUE(session.start());
    auto written = session.write_launch_page();
    ASSERT_TRUE(written);
    second = *written;
    EXPECT_TRUE(fs::exists(second));
  }
  EXPECT_FALSE(fs::exists(second));
  fs::remove_all(runtime);
}

}  // namespace
