#include "fuzz_input.h"
#include "imaging/geometry/orientation.h"

using namespace quillo::imaging;

// The orientation found is applied to a small picture of the layout the
// first byte names, as decoding a photo does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillo::fuzz::Input in(data, size);
  const std::uint8_t layout = in.byte();
  const int orientation = exif_orientation(in.rest());
  Picture picture;
  picture.width = 1 + layout % 5;
  picture.height = 1 + (layout / 5) % 3;
  picture.channels = static_cast<std::uint8_t>(1 + (layout >> 5) % 4);
  picture.sample = static_cast<SampleType>((layout >> 7) % 3);
  picture.data.assign(picture.row_bytes() * picture.height, 7);
  (void)apply_orientation(std::move(picture), orientation);
  return 0;
}
