// Files made to cost more than they hold, and files that are no files at
// all: each must fail fast, or succeed, with bounded work and memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <array>
#include <future>

#include "allocation_probe.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/decoded_size.h"
#include "imaging/image_info.h"
#include "imaging/source.h"
#include "test_images.h"
#include "wide_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;
using testing::AllocationProbe;
using testing::Bytes;
using testing::TempDir;

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A BMP whose header claims width x height at the given depth, followed by
// `palette` entries and `data` as its only pixel bytes.
Bytes bmp(std::uint32_t width, std::uint32_t height, std::uint16_t bpp, std::uint32_t compression,
          std::uint32_t palette, const Bytes& data) {
  Bytes b = {'B', 'M'};
  const std::uint32_t offset = 54 + 4 * palette;
  put32(b, offset + static_cast<std::uint32_t>(data.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, width);
  put32(b, height);
  put16(b, 1);
  put16(b, bpp);
  put32(b, compression);
  put32(b, 0);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, palette);
  put32(b, 0);
  for (std::uint32_t i = 0; i < palette; ++i) put32(b, 0x00FF0000u * (i & 1));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(HostileFiles, HeaderClaimsAreCheckedBeforeAllocating) {
  if (!AllocationProbe::available()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
  // 8000 x 8000 claimed (up to 256 MB decoded) by a few hundred bytes.
  const Bytes rle_start = {10, 1, 0, 0, 10, 1};  // two rows begun, no end of picture
  const struct {
    const char* what;
    Bytes file;
    codec::Decoded (*decode)(std::span<const std::uint8_t>);
  } cases[] = {
      {"plain BMP", bmp(8000, 8000, 24, 0, 0, Bytes(193, 7)), codec::decode_bmp},
      {"RLE BMP", bmp(8000, 8000, 8, 1, 2, rle_start), codec::decode_bmp},
      {"PNG", testing::png_claiming(8000, 8000), codec::decode_png},
  };
  for (const auto& c : cases) {
    AllocationProbe probe;
    const codec::Decoded decoded = c.decode(c.file);
    EXPECT_FALSE(decoded) << c.what;
    EXPECT_LT(probe.largest(), std::size_t{1} << 20) << c.what << " (" << c.file.size() << " bytes)";
  }
  // A short RLE picture that ends properly is whole and still decodes.
  const Bytes ended = {2, 1, 0, 1};
  auto small = codec::decode_bmp(bmp(4, 2, 8, 1, 2, ended));
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->width, 4u);
}

// A GIF of one red colour; frames as (width, height, disposal), each with
// one pixel of data and then the end of its image data.
Bytes gif(std::uint16_t screen_w, std::uint16_t screen_h,
          std::initializer_list<std::array<std::uint16_t, 3>> frames) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  put16(b, screen_w);
  put16(b, screen_h);
  b.insert(b.end(), {0x80, 0, 0, 255, 0, 0, 0, 0, 0});
  for (const auto& [w, h, disposal] : frames) {
    b.insert(b.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(disposal << 2), 0, 0, 0, 0});
    b.push_back(0x2C);
    put32(b, 0);
    put16(b, w);
    put16(b, h);
    b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

TEST(HostileFiles, GifRowsBelowTheScreenAreNotDecoded) {
  // The frame is 60,000 rows tall on a one-row screen, and its data holds
  // only the row that shows: the rest is never asked for.
  TempDir dir;
  auto frames = decode_gif(dir.write("tall.gif", gif(1, 1, {{1, 60000, 0}, {1, 60000, 0}})));
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->frames.size(), 2u);
  EXPECT_EQ(testing::rgb_at(frames->frames[1].picture, 0, 0), 0xFF0000u);
}

TEST(HostileFiles, GifSavedCanvasCountsAgainstTheBudget) {
  // 68 bytes: a screen of 11,585 x 11,585 (just under the per-picture
  // limit) and frames restored to the previous canvas, which would need a
  // second canvas beside the first.
  const Bytes file = gif(11585, 11585, {{11585, 11585, 3}, {11585, 11585, 3}});
  TempDir dir;
  auto frames = decode_gif(dir.write("saved.gif", file));
  ASSERT_FALSE(frames);
  EXPECT_NE(frames.error().find(codec::kMemoryLimitText), std::string::npos) << frames.error();
  // Only the part a frame covers is kept, so small frames restore as ever.
  auto small = decode_gif(dir.write("small.gif", gif(300, 200, {{1, 1, 3}, {1, 1, 3}})));
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->frames.size(), 2u);
}

TEST(HostileFiles, OneFrameGifOnALargeScreenHoldsOneCanvas) {
  if (!AllocationProbe::available()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
  // A fuzzing find, 31 bytes: a 14,039 x 7,016 screen (394 MB, within the
  // per-picture limit) and one frame wholly off it. The picture is legal and
  // empty; it once cost the canvas and a copy of it, twice the limit.
  const Bytes file = {'G',  'I',  'F',  0xCA, 0x36, 0x69, 0xD7, 0x36, 0x68, 0x1B, 0x00,
                      0x00, 0x00, 0x2C, 0x61, 0xEC, 0x34, 0x51, 0x01, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0xA8, 0x52, 0x08, 0xAD, 0x00};
  const std::int64_t canvas = std::int64_t{14039} * 7016 * 4;
  TempDir dir;
  const fs::path path = dir.write("empty.gif", file);
  {
    AllocationProbe probe;
    auto frames = decode_gif(path);
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->frames.size(), 1u);
    const Picture& picture = frames->frames[0].picture;
    EXPECT_EQ(picture.width, 14039u);
    EXPECT_EQ(picture.height, 7016u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {14038u, 7015u}, {7000u, 3500u}}) {
      EXPECT_EQ(picture.data[(std::size_t{y} * picture.width + x) * 4 + 3], 0) << x << "," << y;
    }
    EXPECT_LT(probe.peak_held(), canvas + canvas / 4);
  }
  AllocationProbe probe;
  auto still = codec::decode_gif_first_frame(file);
  ASSERT_TRUE(still) << still.error();
  EXPECT_EQ(still->width, 14039u);
  EXPECT_LT(probe.peak_held(), canvas + canvas / 4);
}

#ifndef _WIN32  // named pipes in the file system are this system's
// Runs `call` on a named pipe nobody writes to. A blocking open would never
// return; if it hangs, the pipe is opened from this side to set it free.
template <class Call>
void refuses_pipe(const fs::path& pipe, Call call) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "still waiting on " << pipe;
    const int fd = ::open(pipe.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(result.get(), "파일 읽기 실패: 일반 파일이 아닙니다") << pipe;
}

TEST(HostileFiles, NamedPipesAreRefusedAtOnce) {
  TempDir dir;
  for (const char* name : {"photo.jpg", "anim.gif"}) {
    const fs::path pipe = dir.path() / name;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    refuses_pipe(pipe, [&] { return decode_still(pipe).error(); });
    refuses_pipe(pipe, [&] { return probe_image(pipe.string()).error.value_or("no error"); });
    refuses_pipe(pipe, [&] {
      const SourceImage source = load_source(pipe.string());
      const auto* failed = std::get_if<FailedSource>(&source);
      return failed ? failed->error : std::string("loaded");
    });
  }
}
#endif

TEST(DecodedBytesBound, FromTheHeaderAlone) {
  TempDir dir;
  const struct {
    const char* name;
    Bytes file;
    std::uint64_t bound;
  } cases[] = {
      {"a.png", testing::png_claiming(100, 50), 100 * 50 * 8},
      {"a.bmp", bmp(30, 20, 24, 0, 0, Bytes(1800, 0)), 30 * 20 * 4},
      {"a.jpg", testing::encode_jpeg(testing::quadrants(40, 16)), 40 * 16 * 4},
      // The canvas, its saved copy, and as many frames as 44 bytes can hold.
      {"a.gif", gif(10, 10, {{10, 10, 0}}), 400 * 2 + 400 * (44 / 14)},
      {"huge.png", testing::png_claiming(100000, 100000), kMemoryLimit},
      {"a.tif", testing::encode_tiff(testing::quadrants(40, 16)), 40 * 16 * 8},
      // 360 KB of samples before the directory that gives the size.
      {"late.tif", testing::encode_tiff(testing::flat(400, 300, 9, 8, 7)), 400 * 300 * 8},
      {"huge.tif", testing::tiff_claiming(100000, 100000), kMemoryLimit},
      {"a.txt", Bytes{'h', 'i'}, kMemoryLimit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded_bytes_bound(dir.write(c.name, c.file)), c.bound) << c.name;
  }
  EXPECT_EQ(decoded_bytes_bound(dir.path() / "missing.png"), 0u);
}

TEST(DecodedBytesBound, HeifFromItsLargestExtent) {
  QUILLO_NEEDS_HEIF();
  TempDir dir;
  // The encoder codes 64 x 32 as one 64 x 64 tile of a grid; the tile is
  // decoded whole, so it is the larger extent that counts.
  EXPECT_EQ(decoded_bytes_bound(dir.write("a.heic", testing::encode_heif(testing::quadrants(64, 32)))),
            64u * 64 * 16);
  // Boxes that claim to run past the file say nothing of the size.
  Bytes cut = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
               'm', 'i', 'f', '1', 'h', 'e', 'i', 'c', 0, 0, 1, 0, 'm', 'e', 't', 'a'};
  EXPECT_EQ(decoded_bytes_bound(dir.write("cut.heic", cut)), kMemoryLimit);
}

TEST(MakeRgba, RefusesSizesOverTheBudgetWithoutWrapping) {
  // 2^31 x 2^31 x 4 wraps to 0 in 64 bits.
  EXPECT_THROW(make_rgba(2'147'483'648u, 2'147'483'648u), PictureTooLarge);
  EXPECT_THROW(make_rgba(1, 4'294'967'295u), PictureTooLarge);
  EXPECT_EQ(make_rgba(3, 2).data.size(), 24u);
}

}  // namespace
}  // namespace quillo::imaging
