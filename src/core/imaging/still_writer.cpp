/*
 * Writes one picture to its final path as PNG or JPEG, making the parent folders first. PNG is
 * handed to the PNG writer; for JPEG the picture is converted to RGBA, flattened onto white,
 * compressed in memory and then written through stdio. Each failure returns a user-facing sentence
 * whose prefix names the step that failed.
 */
#include "imaging/still_writer.h"

#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "imaging/pixel_convert.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "imaging/png_writer.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

const std::string kFolderFailed = "폴더 생성 실패: ";
const std::string kPngFailed = "PNG 저장 실패: ";
const std::string kFileCreateFailed = "파일 생성 실패: ";
const std::string kJpegFailed = "JPG 저장 실패: ";

// Clamps into the 1 to 100 that TurboJPEG accepts: 0 becomes 1, and 101 to 255 become 100.
int jpeg_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return quality >= 100 ? 100 : quality;
}

// JPEG has no alpha: composite onto white, keeping opaque pixels exact.
std::vector<std::uint8_t> flatten_on_white(const Picture& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  std::vector<std::uint8_t> rgb(pixels * 3);
  const std::uint8_t* s = rgba.data.data();
  for (std::size_t i = 0; i < pixels; ++i, s += 4) {
    const unsigned a = s[3];
    for (int c = 0; c < 3; ++c) {
      // Integer blend with white, rounded down: a value of 100 at alpha 128 gives (12800 + 32385)
      // / 255 = 177. Alpha 255 returns the value unchanged and alpha 0 gives 255.
      rgb[i * 3 + c] = static_cast<std::uint8_t>((s[c] * a + (255 - a) * 255) / 255);
    }
  }
  return rgb;
}

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

std::expected<void, std::string> write_jpeg(const Picture& picture, const fs::path& path,
                                            std::uint8_t quality) {
  const std::vector<std::uint8_t> rgb = flatten_on_white(to_rgba8(picture));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_file(path, "wb"), std::fclose);
  if (!file) return std::unexpected(kFileCreateFailed + platform::errno_text(errno));
  std::setvbuf(file.get(), nullptr, _IOFBF, 8192);

  std::unique_ptr<void, TjDeleter> tj(tjInitCompress());
  // No handle exists to ask here, so the error text is fetched with a null one.
  if (!tj) return std::unexpected(kJpegFailed + tjGetErrorStr2(nullptr));
  // A null pointer makes TurboJPEG allocate the output buffer itself, which is why tjFree must
  // release it. The 0 after the width means rows are packed without padding.
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  const int rc = tjCompress2(tj.get(), rgb.data(), static_cast<int>(picture.width), 0,
                             static_cast<int>(picture.height), TJPF_RGB, &jpeg, &jpeg_size,
                             TJSAMP_420, jpeg_quality(quality), 0);
  // Taken into ownership before rc is checked, so a buffer allocated by a failed compression is
  // released too.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
  if (rc != 0) return std::unexpected(kJpegFailed + tjGetErrorStr2(tj.get()));
  if (std::fwrite(jpeg, 1, jpeg_size, file.get()) != jpeg_size) {
    return std::unexpected(kJpegFailed + platform::errno_text(errno));
  }
  // Closing flushes the last buffered bytes, so a full disk may show up only here. Releasing the
  // pointer first lets the result be checked and prevents a second close by the deleter.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) return std::unexpected(kJpegFailed + platform::errno_text(errno));
  return {};
}

}  // namespace

std::expected<void, std::string> save_still(const Picture& picture, const fs::path& path,
                                            std::string_view format, std::uint8_t quality) {
  const fs::path parent = path.parent_path();
  // A bare file name has no parent, and there is then no folder to create.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Another worker may have made it meanwhile; that counts as made.
    if (ec && !fs::is_directory(parent)) return std::unexpected(kFolderFailed + platform::error_text(ec));
  }
  // The match is exact and case-sensitive, so "PNG" would be written as JPEG. Quality plays no
  // part for PNG.
  if (format == "png") {
    auto written = write_png_file(picture, path);
    if (!written) return std::unexpected(kPngFailed + written.error());
    return {};
  }
  return write_jpeg(picture, path, quality);
}

}  // namespace quillo::imaging
