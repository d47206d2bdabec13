/*
 * Passes the raw fuzzer input to the gif_build command through dispatch_confined.
 */
#include "request_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillo::fuzz::dispatch_confined("gif_build", data, size);
  return 0;
}
