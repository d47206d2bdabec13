/*
 * Checks http_get and the address rule in front of it: https to other hosts, plain http only to
 * this machine. A request can carry callbacks for the announced length and for each received
 * chunk, plus a body limit; the reply is either a status and body or an error. Local FakeServer
 * instances show what was really requested.
 */
#include "service/http_client.h"

#include <gtest/gtest.h>

#include "service_doubles.h"

namespace quillo::service {
namespace {

using namespace testing;

HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClient, PlainHttpOnlyToThisMachine) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://update.example.com/latest.json", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"http://127.0.0.1:8080/ping", true},
      {"http://127.45.6.7/", true},
      {"http://localhost:1234/x", true},
      {"HTTP://LocalHost/x", true},
      {"http://[::1]:80/x", true},
      {"http://example.com/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://1270.0.0.1/", false},
      {"http://127.0.0.256/", false},
      {"http://[::2]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url), c.allowed) << c.url;
}

TEST(HttpClient, RefusedAddressIsNeverContacted) {
  const auto reply = http_get(get("http://example.invalid/ping"));
  ASSERT_FALSE(reply);
  // The exact text tells a refusal by the address rule from a failed lookup of the unresolvable
  // .invalid host.
  EXPECT_EQ(reply.error().message, "허용되지 않은 주소입니다: http://example.invalid/ping");
}

TEST(HttpClient, RedirectMayNotDropToPlainHttp) {
  FakeServer server;
  server.routes().Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.origin() + "/target");
  });
  server.routes().Get("/target", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("reached", "text/plain");
  });
  server.start();
  const auto reply = http_get(get(server.origin() + "/hop"));
  // Plain http to loopback is allowed when asked for directly, but not as the target of a
  // redirect. How the call ends is left open; the empty log for /target is the proof.
  EXPECT_FALSE(reply && reply->body == "reached");
  EXPECT_TRUE(server.seen("/target").empty());
}

TEST(HttpClient, ReportsStartAndChunksOfTheBody) {
  const std::string body(300'000, 'q');
  FakeServer server;
  server.routes().Get("/file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server.start();
  std::optional<std::uint64_t> announced;
  int starts = 0;
  std::size_t received = 0;
  HttpRequest request = get(server.origin() + "/file");
  request.on_start = [&](std::optional<std::uint64_t> length) {
    ++starts;
    announced = length;
  };
  request.on_chunk = [&](std::size_t n) { received += n; };
  const auto reply = http_get(request);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, body);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(announced, body.size());
  EXPECT_EQ(received, body.size());

  // The same request runs again, so its callbacks may add to the counters; those were compared
  // above, before this second call.
  request.body_limit = body.size() - 1;
  const auto cut = http_get(request);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().too_large);
}

}  // namespace
}  // namespace quillo::service
