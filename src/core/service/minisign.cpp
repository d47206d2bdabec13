/*
 * Reads minisign public keys and checks signature files with libsodium. A key is parsed first,
 * from plain text or from a base64 wrapping of it, and then passed to verify_minisign with the
 * signature text and the signed bytes. Verification returns the trusted comment only after both
 * signatures hold, and trusted_field picks single values out of that comment. Failures come back
 * as ready-made messages, apart from the short marker decode_base64 gives for malformed text.
 */
#include "service/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillo::service {

namespace {

const std::string kBadKey = "업데이트 공개 키가 올바르지 않습니다";
const std::string kBadSignature = "업데이트 서명 형식이 올바르지 않습니다";
const std::string kWrongKey = "업데이트 서명의 키가 맞지 않습니다";
const std::string kSignatureMismatch = "업데이트 파일의 서명이 맞지 않습니다";
const std::string kCommentMismatch = "업데이트 서명의 신뢰 주석이 맞지 않습니다";
const std::string kNoCrypto = "서명 검사 라이브러리를 시작할 수 없습니다";

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The lines are views into the given text, which must outlive them. A final line break adds no
// empty line, and "\r\n" endings are accepted.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool sodium_ready() {
  // sodium_init gives 0 the first time, 1 if already done and -1 on failure. The result is kept,
  // so a failure is not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(kNoCrypto);
  // Four characters carry three bytes; the extra 3 cover a remainder. For 56 characters the room
  // is 45 bytes, of which at most 42 are used.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops at a foreign character, so
  // the end must be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("base64"));
  }
  out.resize(length);
  return out;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(
    std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return std::unexpected(kBadKey);
  const auto blob = decode_base64(lines[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which sets the offsets
  // 2 and 10 below.
  if (!blob || blob->size() != 42 || blob->compare(0, 2, "Ed") != 0)
    return std::unexpected(kBadKey);
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), blob->data() + 2, 8);
  std::memcpy(key.key.data(), blob->data() + 10, 32);
  return key;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(
    std::string_view base64) {
  const auto file = decode_base64(base64);
  if (!file) return std::unexpected(kBadKey);
  return parse_minisign_public_key(*file);
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 std::string_view signature_file,
                                                 std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return std::unexpected(kNoCrypto);
  const auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected(kBadSignature);
  }
  const auto blob = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!blob || blob->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return std::unexpected(kBadSignature);
  }
  const std::string algorithm = blob->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::unexpected(kBadSignature);
  // Tells a signature made with another key apart from damaged data. The id alone proves nothing;
  // the checks below do.
  if (!std::equal(key.key_id.begin(), key.key_id.end(),
                  reinterpret_cast<const std::uint8_t*>(blob->data() + 2))) {
    return std::unexpected(kWrongKey);
  }
  const auto* signature = reinterpret_cast<const unsigned char*>(blob->data() + 10);

  int checked = -1;
  if (algorithm == "ED") {
    // The maximum size is 64 bytes, the 512-bit digest that the "ED" form signs in place of the
    // data.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected(kSignatureMismatch);

  // The trusted comment is signed together with the signature itself, so
  // neither can be swapped for another release's.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed message is the 64 raw signature bytes followed by the comment, without its prefix
  // or line ending. A different order or an added line break would fail the check.
  std::vector<unsigned char> bound(signature, signature + crypto_sign_BYTES);
  bound.insert(bound.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  bound.data(), bound.size(), key.key.data()) != 0) {
    return std::unexpected(kCommentMismatch);
  }
  return std::string(comment);
}

// With key "file", "timestamp:5 file:a" gives "a", while "file:a file:b" gives none. The result is
// a view into the comment, and "file:" alone gives an empty value and not none.
std::optional<std::string_view> trusted_field(std::string_view comment, std::string_view key) {
  std::optional<std::string_view> found;
  std::size_t at = 0;
  while (at < comment.size()) {
    const std::size_t end = std::min(comment.find_first_of(" \t", at), comment.size());
    const std::string_view field = comment.substr(at, end - at);
    // The colon must follow the key directly, so "filename:x" does not match "file".
    if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':') {
      if (found) return std::nullopt;
      found = field.substr(key.size() + 1);
    }
    at = end + 1;
  }
  return found;
}

}  // namespace quillo::service
