#include "fuzz_input.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/gif_reader.h"

using namespace quillo::imaging;

// Every frame composed, as the animation workspace and the export read a
// GIF; then the first frame alone, as a still.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillo::fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  gif::MemoryInput input(in.rest());
  gif::Options options;
  options.keep_first_only = (mode & 1) != 0;
  (void)gif::read(input, options);
  (void)codec::decode_gif_first_frame(in.rest());
  return 0;
}
