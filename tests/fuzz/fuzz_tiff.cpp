/*
 * Feeds raw fuzz input to the TIFF decoder, ignoring its result.
 */
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quillo::imaging::codec::decode_tiff({data, size});
  return 0;
}
