/*
 * Names, prepares and trims the per-source folders of derived pictures. A name comes from hashing
 * the path text with the file's write time and size, so an edited source normally gets a new
 * folder and the old one waits for trimming. Preparing a folder stamps it with the current time,
 * and trimming sorts by that stamp. An empty path from cache_root passes through
 * source_cache_folder and becomes an error only in prepare_cache_folder.
 */
#include "imaging/cache_folder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <system_error>
#include <vector>

#include "imaging/temp_output.h"
#include "platform/paths.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheRoot = "nimbet-thumbnail-gif";
constexpr const char* kNoUserFolder = "사용자 폴더(HOME)를 찾을 수 없습니다";

// Reads exactly eight bytes, so the caller must have that many left. Shifting gives the same value
// on any byte order.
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
  // The last block carries the length modulo 256 in its top byte and the 0 to 7 leftover bytes
  // below it. For 10 bytes, full is 8, two bytes fill bits 0 to 15 and 10 sits in bits 56 to 63.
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

fs::path source_cache_folder(const std::string& path_text) {
  std::vector<std::uint8_t> input(path_text.begin(), path_text.end());
  // 0xFF never occurs in valid UTF-8, so it marks where the path ends and the numbers begin.
  input.push_back(0xFF);
  // A file we cannot stat still gets a stable folder from its text alone.
  const fs::path path = platform::path_from_utf8(path_text);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!ec) {
    const auto time = platform::file_time_1601(path);
    std::error_code size_ec;
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, size_ec) : 0;
    // Time and size go in together or not at all; anything that is not a regular file counts as
    // size 0.
    if (time && !size_ec) {
      append_le64(input, *time);
      append_le64(input, static_cast<std::uint64_t>(size));
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = siphash13(input);
  std::string name(16, '0');
  // Fills from the right with the lowest four bits first, keeping leading zeros: 0x1f ends in "1f"
  // after fourteen zeros.
  for (int i = 15; i >= 0; --i, hash >>= 4) name[static_cast<std::size_t>(i)] = kHex[hash & 0xf];
  const fs::path root = cache_root();
  // Joining a name to an empty root would give a relative path, so the empty path is handed on
  // instead.
  return root.empty() ? fs::path() : root / name;
}

fs::path cache_root() {
  const fs::path base = platform::user_cache_folder();
  return base.empty() ? fs::path() : base / kCacheRoot;
}

std::expected<void, std::string> prepare_cache_folder(const fs::path& folder) {
  if (folder.empty()) return std::unexpected(std::string(kNoUserFolder));
  if (auto root = platform::make_private_folder(folder.parent_path()); !root) return root;
  if (auto own = platform::make_private_folder(folder); !own) return own;
  // Its time marks it as in use, so trimming takes other folders first.
  std::error_code ignored;
  fs::last_write_time(folder, fs::file_time_type::clock::now(), ignored);
  remove_dead_leftovers(folder);
  return {};
}

void trim_cache(const fs::path& keep, std::uintmax_t limit) {
  struct Entry {
    fs::file_time_type time;
    std::uintmax_t bytes = 0;
    fs::path folder;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(keep.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code item_ec;
    // is_directory follows links, so links are ruled out separately; a linked folder is neither
    // counted nor removed.
    if (!it->is_directory(item_ec) || it->is_symlink(item_ec)) continue;
    Entry entry{it->last_write_time(item_ec), 0, it->path()};
    for (fs::directory_iterator file(entry.folder, item_ec); !item_ec && file != end;
         file.increment(item_ec)) {
      std::error_code size_ec;
      const std::uintmax_t size = file->is_regular_file(size_ec) ? file->file_size(size_ec) : 0;
      if (!size_ec) entry.bytes += size;
    }
    total += entry.bytes;
    // The kept folder still counts towards the total, so others may go to make room for it.
    if (entry.folder != keep) entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (const Entry& entry : entries) {
    if (total <= limit) break;
    std::error_code ignored;
    fs::remove_all(entry.folder, ignored);
    total -= entry.bytes;
  }
}

std::string frame_file_name(std::uint32_t index) {
  std::string digits = std::to_string(index);
  // Pads to four digits, so 7 gives "0007"; names sort in frame order only up to 9999.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "frame_" + digits + ".png";
}

}  // namespace quillo::imaging
