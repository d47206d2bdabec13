#include "fuzz_input.h"
#include "imaging/codecs/codecs.h"

using namespace quillo;

// The first byte picks the reduction the caller asks for, so the shrinking
// decode paths are reached as well.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const imaging::codec::Reduction wanted = 1u << (in.byte() % 4);
  (void)imaging::codec::decode_jpeg(in.rest(), [wanted](std::uint32_t, std::uint32_t) {
    return wanted;
  });
  return 0;
}
