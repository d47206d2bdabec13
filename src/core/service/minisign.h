#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillo::service {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The public-key file: an "untrusted comment:" line, then base64 of
// "Ed" + key id + Ed25519 key.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);

// The same file as one base64 text, the form the build setting keeps it in.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key_base64(
    std::string_view base64);

// Checks a .minisig file against the data: the algorithm ("Ed" over the
// bytes, "ED" over their BLAKE2b-512), the key id, the signature, and the
// global signature that binds the trusted comment to it. Anything short of
// all four passing is a refusal; on success, the trusted comment, which
// the key's holder vouches for as much as for the bytes.
std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::string_view signature_file,
                                                        std::span<const std::uint8_t> data);

// The value of one "key:value" field of a trusted comment, whose fields are
// separated by blanks or tabs; none when the field is absent or repeated.
std::optional<std::string_view> trusted_field(std::string_view comment, std::string_view key);

// Standard base64 with padding; none for anything else.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace quillo::service
