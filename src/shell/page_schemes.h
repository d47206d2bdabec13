#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace quillo::shell {

// The page is served from memory over quillo://, local pictures over
// quillo-asset://; both count as secure origins.
inline constexpr const char* kPageStart = "quillo://app/index.html";
inline constexpr const char* kPageOrigin = "quillo://app";

// A web context serving both schemes, its storage in the per-user data
// folder (or only in memory when there is none). `csp` goes on every page
// response.
WebKitWebContext* make_page_context(std::string csp);

}  // namespace quillo::shell
