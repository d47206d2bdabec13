/*
 * Chooses between environment variables and built-in settings for the server addresses and the
 * update key. The environment is read on each call and nothing is cached.
 */
#include "service/server_addresses.h"

#include <cstdlib>

#include "quillo/build_config.h"

namespace quillo::service {

namespace {

std::string setting(const char* env_name, const char* built_in) {
  const char* value = std::getenv(env_name);
  // A variable set to nothing counts as unset. Trailing slashes are then cut from either source,
  // so "host//" becomes "host".
  std::string text = (value != nullptr && *value != '\0') ? value : built_in;
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string update_public_key() {
  const char* value = std::getenv("QUILLO_UPDATE_PUBKEY");
  std::string text = value != nullptr ? value : "";
  // Tolerates the line break of a key pasted from `base64` output.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  text.erase(0, start);
  // A variable holding only blanks also falls back to the built-in key.
  return text.empty() ? std::string(build::kUpdatePublicKey) : text;
}

std::string update_base_url() { return setting("QUILLO_UPDATE_URL", build::kUpdateBaseUrl); }
std::string banner_origin() { return setting("QUILLO_BANNER_ORIGIN", build::kBannerOrigin); }

}  // namespace quillo::service
