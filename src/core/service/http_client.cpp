/*
 * Performs blocking GET requests through libcurl, and offers a background variant whose result is
 * dropped. http_get first puts the address through url_allowed, then runs one transfer whose state
 * lives in a Transfer on its own stack. libcurl hands body pieces to on_body, which enforces the
 * size limit, announces the start once and passes progress to the caller's callbacks. Those
 * callbacks therefore run on the thread that called http_get, before it returns.
 */
#include "service/http_client.h"

#include "service/background_pool.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace quillo::service {

namespace {

const char* const kRefusedAddress = "허용되지 않은 주소입니다: ";
const char* const kClientFailed = "HTTP 클라이언트를 만들 수 없습니다";

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_loopback_host(std::string_view host) {
  const std::string h = lower(host);
  if (h == "localhost" || h == "[::1]") return true;
  // Dotted IPv4 inside 127.0.0.0/8: four decimal parts, first one 127.
  if (!h.starts_with("127.")) return false;
  int parts = 0;
  std::size_t i = 0;
  // The "<=" lets a trailing dot show up as an empty last part, so "127.0.0.1." is refused.
  while (i <= h.size()) {
    std::size_t j = h.find('.', i);
    if (j == std::string::npos) j = h.size();
    const std::string_view part(h.data() + i, j - i);
    if (part.empty() || part.size() > 3) return false;
    if (!std::ranges::all_of(part, [](unsigned char c) { return std::isdigit(c) != 0; }))
      return false;
    // The part is one to three digits by now, so stoi can neither throw nor overflow.
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    i = j + 1;
  }
  return parts == 4;
}

void init_curl_once() {
  // Requests may start on several threads at once, so the global set-up is tied to a once_flag.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What http_get and its libcurl callback share during one request. Both pointers are borrowed from
// http_get's frame or its caller and are valid only until it returns.
struct Transfer {
  const HttpRequest* request = nullptr;
  HttpResponse response;
  bool started = false;
  bool success_status = false;
  bool too_large = false;
  CURL* curl = nullptr;
};

// Progress belongs to the document asked for, not to an error page or a
// redirect's body, so it is reported only under a 2xx status.
void announce_start(Transfer& t) {
  // Reached from every body piece and once more after the transfer; the flag lets only the first
  // call through.
  if (t.started) return;
  t.started = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  t.success_status = status >= 200 && status <= 299;
  if (!t.success_status || !t.request->on_start) return;
  // libcurl reports -1 when the length is unknown, which on_start receives as nullopt.
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.request->on_start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                  : std::nullopt);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the stored body never passes the limit. With a limit of 65536, a
  // body of exactly 65536 bytes is accepted and one more byte stops the transfer.
  if (t.response.body.size() + n > t.request->body_limit) {
    t.too_large = true;
    // Makes curl_easy_perform end with an error; too_large tells http_get the real cause.
    return CURL_WRITEFUNC_ERROR;
  }
  announce_start(t);
  t.response.body.append(data, n);
  if (t.success_status && t.request->on_chunk) t.request->on_chunk(n);
  return n;
}

}  // namespace

bool url_allowed(std::string_view url) {
  const std::string l = lower(url);
  std::string_view rest;
  // The bare scheme is 8 characters long, so something must follow it.
  if (l.starts_with("https://")) return l.size() > 8;
  if (!l.starts_with("http://")) return false;
  rest = std::string_view(l).substr(7);
  // Authority ends at the first '/', '?' or '#'; drop any user info and port.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User info is refused outright. Otherwise "localhost:x@host" would be cut at the colon below
  // and pass as "localhost", while the connection went to "host".
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay, as is_loopback_host compares against "[::1]"; whatever follows them is
    // not examined here.
    host = host.substr(0, close + 1);
  } else {
    // "localhost:8080" becomes "localhost"; without a colon the whole authority is the host.
    host = host.substr(0, host.find(':'));
  }
  return is_loopback_host(host);
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

std::expected<HttpResponse, HttpError> http_get(const HttpRequest& request) {
  if (!url_allowed(request.url)) return std::unexpected(HttpError{kRefusedAddress + request.url});
  init_curl_once();
  // The handle is released on every return path, including the early error returns.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpError{kClientFailed});

  Transfer transfer;
  transfer.request = &request;
  transfer.curl = curl.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for time-outs, which is needed when requests run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects may only lead to https: a plain-http hop would let anyone on
  // the path answer in the server's name.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quillo-thumbnail");
  // Plain http is allowed only because it never leaves this machine; a
  // proxy from the environment must not carry it elsewhere.
  if (lower(request.url).starts_with("http://")) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");

  const CURLcode code = curl_easy_perform(c);
  // Must come before the general error check: stopping in on_body also makes the code an error,
  // and the caller would lose the too_large flag and the status.
  if (transfer.too_large) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return std::unexpected(HttpError{"응답이 너무 큽니다", true, status});
  }
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every failure, so the generic text for the code stands
    // in.
    std::string message = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return std::unexpected(HttpError{std::move(message)});
  }
  // After redirects this is the status of the last response.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  announce_start(transfer);  // an empty body still has a start
  return std::move(transfer.response);
}

void send_report(const std::string& url) {
  // The address is captured by copy, because the task can outlive the caller's string.
  run_in_background([url] {
    HttpRequest request;
    request.url = url;
    request.total_timeout = std::chrono::seconds{15};
    request.body_limit = 64 * 1024;
    (void)http_get(request);
  });
}

}  // namespace quillo::service
