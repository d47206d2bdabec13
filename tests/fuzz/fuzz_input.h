#pragma once
// Reading fuzzer bytes as parameters: a few leading bytes steer the call,
// the rest is the file or text under test.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillo::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const std::uint8_t b = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return b;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
  // A number in [-range, range] from two bytes.
  double signed_unit(double range) { return (u16() / 32767.5 - 1.0) * range; }
  std::span<const std::uint8_t> rest() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace quillo::fuzz
