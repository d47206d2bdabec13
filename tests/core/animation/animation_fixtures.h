#pragma once
// Small files made in code for the animation command tests: GIFs written
// with giflib, photos through the still writer, and readers that decode
// built animations independently of the program's own decoders.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/test_env.h"
#include "imaging/picture.h"
#include "imaging/codecs/still_writer.h"

namespace quillo::animation::testing {

namespace fs = std::filesystem;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// Each test gets its own temporary folder, with the user's cache folder in
// it, so runs never see each other's frame files.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / "quillo-anim-tests" /
           (std::string(info->test_suite_name()) + "." + info->name() + "." +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    for (auto& [name, folder, old] : env_) {
      old = std::getenv(name) ? std::getenv(name) : "";
      ::quillo::testing::set_env(name, (dir_ / folder).string());
    }
  }
  void TearDown() override {
    for (const auto& [name, folder, old] : env_) {
      if (old.empty()) {
        ::quillo::testing::unset_env(name);
      } else {
        ::quillo::testing::set_env(name, old);
      }
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path path(const std::string& name) const { return dir_ / name; }
  fs::path cache_home() const { return dir_ / "cache"; }
  fs::path cache_root() const { return cache_home() / "nimbet-thumbnail-gif"; }

 private:
  struct Env {
    const char* name;
    const char* folder;
    std::string old;
  };
  fs::path dir_;
  std::array<Env, 2> env_{Env{::quillo::testing::kTempVariable, "tmp", {}},
                          Env{"XDG_CACHE_HOME", "cache", {}}};
};

struct GifFrameSpec {
  Rgb color;
  int delay_cs = 0;
};

// Every frame covers the whole canvas in one colour.
inline void write_gif(const fs::path& file, int width, int height,
                      const std::vector<GifFrameSpec>& frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(file.string().c_str(), false, &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr), GIF_OK);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width), 0);
  for (const GifFrameSpec& frame : frames) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, frame.delay_cs, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    const auto len = EGifGCBToExtension(&gcb, ext);
    ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext), GIF_OK);
    const GifColorType colors[2] = {{frame.color.r, frame.color.g, frame.color.b}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, map), GIF_OK);
    GifFreeMapObject(map);
    for (int y = 0; y < height; ++y) ASSERT_EQ(EGifPutLine(gif, row.data(), width), GIF_OK);
  }
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// An RGBA picture whose pixels come from a function of (x, y).
template <class F>
imaging::Picture make_picture(std::uint32_t width, std::uint32_t height, F&& pixel) {
  imaging::Picture p = imaging::make_rgba(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 4> px = pixel(x, y);
      std::copy(px.begin(), px.end(), p.data.begin() + (std::size_t(y) * width + x) * 4);
    }
  }
  return p;
}

inline imaging::Picture solid(std::uint32_t width, std::uint32_t height, Rgb c,
                              std::uint8_t alpha = 255) {
  return make_picture(width, height, [&](auto, auto) {
    return std::array<std::uint8_t, 4>{c.r, c.g, c.b, alpha};
  });
}

inline void write_png(const imaging::Picture& picture, const fs::path& file) {
  auto saved = imaging::save_still(picture, file, "png", 0);
  ASSERT_TRUE(saved) << saved.error();
}

// A decoded animation: canvas size and, per frame, its delay in ms and its
// RGB pixels.
struct Decoded {
  int width = 0;
  int height = 0;
  struct Frame {
    int delay_ms = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y, int width) const { return pixels[std::size_t(y) * width + x]; }
  };
  std::vector<Frame> frames;
  Rgb at(std::size_t frame, int x, int y) const { return frames.at(frame).at(x, y, width); }
};

// Each frame composed as a viewer shows it: drawn at its offset over what
// the frames before left (transparent pixels show what is beneath), then
// cleared to black or put back as its disposal says. Kept apart from the
// program's own reader, so the two check each other.
inline Decoded read_gif(const fs::path& file) {
  Decoded out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.string().c_str(), &error);
  if (gif == nullptr) {
    ADD_FAILURE() << "cannot open " << file << ": " << GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot read " << file << ": " << GifErrorString(gif->Error);
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<Rgb> screen(std::size_t(out.width) * out.height, Rgb{0, 0, 0});
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    const std::vector<Rgb> before = screen;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[std::size_t(y) * d.Width + x];
        const int sx = d.Left + x, sy = d.Top + y;
        if (index == gcb.TransparentColor || sx >= out.width || sy >= out.height) continue;
        const GifColorType c = map->Colors[index];
        screen[std::size_t(sy) * out.width + sx] = {c.Red, c.Green, c.Blue};
      }
    }
    out.frames.push_back({gcb.DelayTime * 10, screen});
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      screen = before;
    } else if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < std::min(d.Top + d.Height, out.height); ++y)
        for (int x = d.Left; x < std::min(d.Left + d.Width, out.width); ++x)
          screen[std::size_t(y) * out.width + x] = {0, 0, 0};
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Decoded read_webp(const fs::path& file) {
  Decoded out;
  const std::string bytes = read_bytes(file);
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) {
    ADD_FAILURE() << "cannot decode " << file;
    return out;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
    Decoded::Frame frame;
    frame.delay_ms = timestamp - previous;  // the timestamp is when the frame ends
    previous = timestamp;
    for (int p = 0; p < out.width * out.height; ++p) {
      frame.pixels.push_back({rgba[p * 4], rgba[p * 4 + 1], rgba[p * 4 + 2]});
    }
    out.frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  return out;
}

// Lossy formats and dithering move colours a little; a wrong placement
// moves them by far more.
inline bool near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Pins a file's write time far in the past, so a rewrite is visible.
inline fs::file_time_type pin_old_time(const fs::path& file) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(file, old);
  return fs::last_write_time(file);
}

}  // namespace quillo::animation::testing
