#include "imaging/cache_folder.h"

#include <array>
#include <bit>
#include <system_error>
#include <vector>

#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheRoot = "nimbet-thumbnail-gif";

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void append_le64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

std::uint64_t siphash13_keyed(std::uint64_t k0, std::uint64_t k1,
                              std::span<const std::uint8_t> bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le64(bytes.data() + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t i = full; i < bytes.size(); ++i) {
    last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - full));
  }
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  return siphash13_keyed(0, 0, bytes);
}

std::filesystem::path source_cache_folder(const std::string& path_text) {
  std::vector<std::uint8_t> input(path_text.begin(), path_text.end());
  input.push_back(0xFF);
  // A file we cannot stat still gets a stable folder from its text alone.
  const fs::path path = platform::path_from_utf8(path_text);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!ec) {
    const auto time = platform::file_time_1601(path);
    std::error_code size_ec;
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, size_ec) : 0;
    if (time && !size_ec) {
      append_le64(input, *time);
      append_le64(input, static_cast<std::uint64_t>(size));
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = siphash13(input);
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
  return platform::temp_folder() / kCacheRoot / name;
}

std::string frame_file_name(std::uint32_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "frame_" + digits + ".png";
}

}  // namespace quillo::imaging
