#include <vector>

#include "fuzz_input.h"
#include "imaging/geometry/render.h"

using namespace quillo::imaging;

// Crop, channel size, curve and insets all come from the input; the source
// is a small picture of any layout. Channel sides stay small so that each
// run is quick, while crops and insets may reach far outside the picture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillo::fuzz::Input in(data, size);
  const std::uint8_t layout = in.byte();
  Picture source;
  source.width = 1 + in.byte() % 64;
  source.height = 1 + in.byte() % 64;
  source.channels = static_cast<std::uint8_t>(1 + layout % 4);
  source.sample = static_cast<SampleType>((layout >> 2) % 3);
  source.data.resize(source.row_bytes() * source.height);
  for (std::size_t i = 0; i < source.data.size(); ++i) source.data[i] = in.byte();

  const auto rect = [&in](double range) {
    return CropRect{in.signed_unit(range), in.signed_unit(range), in.signed_unit(range),
                    in.signed_unit(range)};
  };
  const CropRect crop = rect(256);
  const std::uint32_t width = 1 + in.byte() % 96;
  const std::uint32_t height = 1 + in.byte() % 96;
  const Rgba pad{in.byte(), in.byte(), in.byte(), 255};
  std::vector<std::uint8_t> curve;
  if ((layout & 0x40) != 0) {
    curve.resize(256);
    for (std::uint8_t& v : curve) v = in.byte();
  }
  std::vector<ZoomPatch> zooms(in.byte() % 4);
  for (ZoomPatch& zoom : zooms) zoom = {rect(256), rect(128)};
  const Picture out = render_thumbnail(source, crop, width, height, pad, curve, zooms);
  if (out.width != width || out.height != height || out.data.size() != width * height * 4u) {
    __builtin_trap();
  }
  return 0;
}
