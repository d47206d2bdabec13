/*
 * Checks what probing a picture file reports, both through the `image_info` command and by direct
 * calls. The tests write small generated files into a temporary folder, probe them, and compare
 * the records with fixed values or with what the whole decoders return for the same file. Probing
 * an animated GIF also leaves a still of its first frame in a cache folder outside that temporary
 * folder, so the tests that probe one declare a cleanup object too. The last test covers the size
 * limit for files.
 */
#include "imaging/image_info.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <fstream>

#include "imaging/cache_folder.h"
#include "imaging/source.h"
#include "test_images.h"

namespace quillo::imaging {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::GifFrameSpec;
using testing::TempDir;

// Three RGB entries: index 0 is black, 1 is red and 2 is green.
const Bytes kPalette = {0, 0, 0, 255, 0, 0, 0, 255, 0};

// Makes a 3 x 2 GIF whose frames are one flat colour each. The index 1 + i % 2 gives red, green,
// red and so on, so a still taken from the second frame instead of the first has different pixels.
Bytes gif_with_frames(std::size_t count) {
  std::vector<GifFrameSpec> frames;
  for (std::size_t i = 0; i < count; ++i) {
    frames.push_back({0, 0, 3, 2, Bytes(6, static_cast<std::uint8_t>(1 + i % 2)), 0, -1, 10});
  }
  return testing::encode_gif(3, 2, kPalette, frames);
}

// A failed reply is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value. The caller then gets null JSON, which does not match the records it expects.
bridge::Json call(const bridge::Json& args) {
  bridge::NullEventSink events;
  const bridge::Reply reply = bridge::dispatch("image_info", args, events);
  EXPECT_TRUE(reply) << (reply ? "" : reply.error());
  return reply ? *reply : bridge::Json();
}

// Removes the cache folders a test made in the shared temporary folder.
struct CacheCleanup {
  // Holds the source pictures' paths; the cache folder is worked out from each one on destruction.
  // The tests declare this after their TempDir, so it is destroyed first, while the pictures still
  // exist.
  std::vector<std::string> paths;
  ~CacheCleanup() {
    // With an error_code, remove_all reports a filesystem failure instead of throwing, and an
    // exception leaving a destructor would end the program. A folder that was never made does not
    // count as a failure.
    std::error_code ec;
    for (const auto& p : paths) fs::remove_all(source_cache_folder(p), ec);
  }
};

// b.png is asked for before a.png, so a reply sorted by name would fail. The unknown argument must
// be ignored, not refused.
TEST(ImageInfo, RecordsKeepKeyOrderAndRequestOrder) {
  TempDir dir;
  const auto b = dir.write("b.png", testing::encode_png({3, 1, 8, 2, false, Bytes(9, 7)}));
  const auto a = dir.write("a.png", testing::encode_png({1, 2, 8, 0, false, {1, 2}}));
  const bridge::Json reply = call({{"paths", {b.string(), a.string()}}, {"unknown", 1}});
  ASSERT_EQ(reply.size(), 2u);
  const bridge::Json expected_b = {{"path", b.string()},
                                   {"name", "b.png"},
                                   {"width", 3},
                                   {"height", 1},
                                   {"fileSize", fs::file_size(b)},
                                   {"animated", false},
                                   {"frameCount", 1},
                                   {"stillPath", nullptr},
                                   {"error", nullptr}};
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(reply[0].dump(), expected_b.dump());
  EXPECT_EQ(reply[1]["name"], "a.png");
  EXPECT_EQ(reply[1]["height"], 2);
  EXPECT_EQ(call({{"paths", bridge::Json::array()}}), bridge::Json::array());
}

TEST(ImageInfo, BadArgumentFailsTheCommand) {
  bridge::NullEventSink events;
  // `paths` is a plain string here where a list is required. This fails the whole command, unlike
  // an unreadable picture, which only fills in its own record's error.
  const bridge::Reply reply = bridge::dispatch("image_info", {{"paths", "a.png"}}, events);
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("`paths`"), std::string::npos);
}

// Probes good and bad files in one request: a file that fails must still get a record, at its own
// index, without disturbing its neighbours.
TEST(ImageInfo, PerFileOutcomes) {
  TempDir dir;
  CacheCleanup cleanup;
  // Stored as 400 x 300; orientation 6 is a quarter turn, so the record must say 300 x 400.
  const Bytes rotated = testing::with_jpeg_exif(testing::encode_jpeg(testing::quadrants(400, 300)),
                                                testing::tiff_orientation(6));
  struct Case {
    const char* name;
    Bytes content;  // empty: the file does not exist
    std::uint32_t width, height, frames;
    bool animated, still_path;
    const char* error_prefix;  // nullptr: no error
  };
  // The GIF rows show that being animated takes both a .gif ending, in either case, and more than
  // one frame. The five-frame GIF named .png counts as a single still and gets no cached frame.
  const Case cases[] = {
      {"turned.jpg", rotated, 300, 400, 1, false, false, nullptr},
      {"ANIM.GIF", gif_with_frames(12), 3, 2, 12, true, true, nullptr},
      {"single.gif", gif_with_frames(1), 3, 2, 1, false, false, nullptr},
      {"animated.png", gif_with_frames(5), 3, 2, 1, false, false, nullptr},
      {"missing.jpg", {}, 0, 0, 0, false, false, "파일 정보 읽기 실패: "},
      {"text.png", Bytes{'h', 'i'}, 0, 0, 0, false, false,
       "이미지 해석 실패: 형식을 알 수 없는 파일입니다"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    // The missing file gets a path inside the folder but is never written.
    paths.push_back(c.content.empty() ? (dir.path() / c.name).string()
                                      : dir.write(c.name, c.content).string());
  }
  cleanup.paths = paths;
  const auto records = probe_images(paths);
  ASSERT_EQ(records.size(), std::size(cases));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Case& c = cases[i];
    const ImageInfo& r = records[i];
    EXPECT_EQ(r.name, c.name);
    // text.png must still report its 2 bytes although it cannot be decoded; the missing file
    // reports 0.
    EXPECT_EQ(r.file_size, c.content.size()) << c.name;
    EXPECT_EQ(r.width, c.width) << c.name;
    EXPECT_EQ(r.height, c.height) << c.name;
    EXPECT_EQ(r.frame_count, c.frames) << c.name;
    EXPECT_EQ(r.animated, c.animated) << c.name;
    EXPECT_EQ(r.still_path.has_value(), c.still_path) << c.name;
    if (c.error_prefix == nullptr) {
      EXPECT_FALSE(r.error) << c.name << ": " << *r.error;
    } else {
      ASSERT_TRUE(r.error) << c.name;
      // rfind from position 0 tests for a prefix, since the reason after it may vary.
      EXPECT_EQ(r.error->rfind(c.error_prefix, 0), 0u) << *r.error;
    }
  }
}

// The probe decodes JPEGs at a reduced scale; what it reports must be what the whole
// decode that the export makes says of the same file.
TEST(ImageInfo, JpegProbeAgreesWithTheWholeDecode) {
  TempDir dir;
  const Bytes even = testing::encode_jpeg(testing::quadrants(400, 296));
  const Bytes progressive = testing::encode_jpeg(testing::quadrants(400, 296), TJFLAG_PROGRESSIVE);
  struct Case {
    const char* name;
    Bytes content;
  };
  // The uneven sizes catch a probe that scales its reduced size back up: 401 pixels at half scale
  // become 201, which doubles to 402. The cut files must fail in the probe as well, and 20 bytes
  // are too few to hold the frame header that gives the size.
  const Case cases[] = {
      {"even.jpg", even},
      {"odd.jpg", testing::encode_jpeg(testing::quadrants(401, 301))},
      {"half-even.jpg", testing::encode_jpeg(testing::quadrants(404, 302))},
      {"progressive.jpg", progressive},
      {"turned.jpg", testing::with_jpeg_exif(even, testing::tiff_orientation(6))},
      {"mirrored.jpg", testing::with_jpeg_exif(even, testing::tiff_orientation(7))},
      {"cut.jpg", Bytes(even.begin(), even.begin() + static_cast<std::ptrdiff_t>(even.size() / 2))},
      {"cut-progressive.jpg",
       Bytes(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(progressive.size() * 2 / 3))},
      {"header-only.jpg", Bytes(even.begin(), even.begin() + 20)},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.write(c.name, c.content);
    const ImageInfo probed = probe_image(file.string());
    // The whole decode is the reference, so no expected size or error text is written into the
    // table.
    const auto whole = decode_still(file);
    if (whole) {
      EXPECT_FALSE(probed.error) << c.name << ": " << *probed.error;
      EXPECT_EQ(probed.width, whole->width) << c.name;
      EXPECT_EQ(probed.height, whole->height) << c.name;
    } else {
      ASSERT_TRUE(probed.error) << c.name << " probed as readable; the whole decode says "
                                << whole.error();
      EXPECT_EQ(*probed.error, whole.error()) << c.name;
    }
  }
  // The cases cover both outcomes.
  EXPECT_TRUE(decode_still(dir.path() / "turned.jpg"));
  EXPECT_FALSE(decode_still(dir.path() / "cut.jpg"));
}

TEST(ImageInfo, FirstFrameIsCachedOnceAndMatchesTheDecoder) {
  TempDir dir;
  const std::string path = dir.write("ANIM.GIF", gif_with_frames(12)).string();
  CacheCleanup cleanup{{path}};
  const ImageInfo first = probe_image(path);
  ASSERT_TRUE(first.still_path);
  EXPECT_EQ(fs::path(*first.still_path), source_cache_folder(path) / "frame_0000.png");
  auto still = decode_still(*first.still_path);
  ASSERT_TRUE(still) << still.error();
  auto frames = decode_gif(path);
  ASSERT_TRUE(frames);
  EXPECT_EQ(still->channels, 4);
  // Frame 0 is red and frame 1 green, so this also proves which frame was saved.
  EXPECT_EQ(still->data, frames->frames[0].picture.data);

  // An existing cache file is used as it is, never written again.
  std::ofstream(*first.still_path, std::ios::binary | std::ios::trunc) << "kept";
  // The temporary stream above closed at the end of its statement, so "kept" is on disk before
  // this probe. As that is no PNG, an unchanged file also shows that the cached content is not
  // checked.
  const ImageInfo second = probe_image(path);
  EXPECT_EQ(second.still_path, first.still_path);
  std::ifstream in(*first.still_path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "kept");
}

TEST(ImageInfo, SameGifTwiceInOneRequestWritesOneFile) {
  TempDir dir;
  const std::string path = dir.write("twice.gif", gif_with_frames(3)).string();
  CacheCleanup cleanup{{path}};
  const auto records = probe_images({path, path, path});
  for (const auto& r : records) EXPECT_EQ(r.still_path, records[0].still_path);
  // The loop above would also pass if every still path were null; listing the folder rules that
  // out. A leftover temporary file would raise the count above one.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(source_cache_folder(path))) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(ImageInfo, UnwritableCacheLeavesStillPathNull) {
  TempDir dir;
  const std::string path = dir.write("blocked.gif", gif_with_frames(2)).string();
  CacheCleanup cleanup{{path}};
  const fs::path folder = source_cache_folder(path);
  fs::create_directories(folder.parent_path());
  // A plain file at the folder's path makes it impossible to create the folder. The parent has to
  // exist first, or this file could not be written.
  std::ofstream(folder) << "a file where the folder should be";
  const ImageInfo info = probe_image(path);
  EXPECT_TRUE(info.animated);
  EXPECT_FALSE(info.still_path);
  // Failing to cache the still is not an error of the picture: the record stays good and only
  // lacks the path.
  EXPECT_FALSE(info.error);
}

TEST(CheckSize, LimitIsInclusive) {
  TempDir dir;
  const fs::path file = dir.path() / "sparse.bin";
  std::ofstream(file).put('x');
  // 512 x 1024 x 1024 bytes. resize_file extends the one-byte file without the test having to
  // write the data.
  fs::resize_file(file, 536'870'912);
  EXPECT_TRUE(check_size(file));
  fs::resize_file(file, 536'870'913);
  const auto too_big = check_size(file);
  ASSERT_FALSE(too_big);
  // One byte over the limit still reads as 512MB in the message, because the size is shown in
  // whole megabytes.
  EXPECT_EQ(too_big.error(), "파일이 너무 큽니다 (512MB). 512MB 까지만 열 수 있습니다.");
  const auto missing = check_size(dir.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "파일 정보 읽기 실패: 파일이나 폴더가 없습니다");
}

}  // namespace
}  // namespace quillo::imaging
