/*
 * Saves one picture to disk as PNG or JPEG, either directly or under a byte ceiling. Both entry
 * points create the parent folder first, then branch on the format string. Without a ceiling, PNG
 * goes to the PNG writer, while JPEG opens its file, encodes and writes. With one, the finished
 * bytes come from the fitting search and are only written out here. Failures come back as text,
 * with a prefix naming the failed step added to most system and encoder messages.
 */
#include "imaging/codecs/still_writer.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "imaging/codecs/jpeg_encoder.h"
#include "imaging/codecs/png_writer.h"
#include "platform/error_text.h"
#include "platform/open_file.h"

namespace quillo::imaging {

namespace fs = std::filesystem;

namespace {

const std::string kFolderFailed = "폴더 생성 실패: ";
const std::string kPngFailed = "PNG 저장 실패: ";
const std::string kFileCreateFailed = "파일 생성 실패: ";
const std::string kJpegFailed = "JPG 저장 실패: ";

std::expected<void, std::string> make_parent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare name such as "a.jpg" has an empty parent path, so there is no folder to create.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Another worker may have made it meanwhile; that counts as made.
    if (ec && !fs::is_directory(parent)) return std::unexpected(kFolderFailed + platform::error_text(ec));
  }
  return {};
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Without a ceiling the file is created before the picture is encoded, so
// a place that cannot be written costs no encode.
std::expected<File, std::string> create_jpeg_file(const fs::path& path) {
  File file(platform::open_file(path, "wb"), std::fclose);
  if (!file) return std::unexpected(kFileCreateFailed + platform::errno_text(errno));
  // setvbuf has to come before any other operation on the stream; the null buffer leaves the
  // allocation to the C library.
  std::setvbuf(file.get(), nullptr, _IOFBF, 8192);
  return file;
}

// Takes over the open file: an early return closes it through the deleter.
std::expected<void, std::string> write_jpeg_bytes(File file, const Bytes& jpeg) {
  if (std::fwrite(jpeg.data(), 1, jpeg.size(), file.get()) != jpeg.size()) {
    return std::unexpected(kJpegFailed + platform::errno_text(errno));
  }
  // Ownership is given up before closing, so the deleter cannot close the stream a second time and
  // the result of fclose, which flushes what is still buffered, can be checked.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) return std::unexpected(kJpegFailed + platform::errno_text(errno));
  return {};
}

std::expected<void, std::string> write_jpeg(const Picture& picture, const fs::path& path,
                                            std::uint8_t quality) {
  auto file = create_jpeg_file(path);
  if (!file) return std::unexpected(file.error());
  JpegEncoder encoder(picture);
  auto jpeg = encoder.encode(jpeg_quality(quality));
  if (!jpeg) return std::unexpected(kJpegFailed + jpeg.error());
  return write_jpeg_bytes(std::move(*file), *jpeg);
}

}  // namespace

// Any format string other than exactly "png" is written as JPEG; quality has no effect on PNG.
std::expected<void, std::string> save_still(const Picture& picture, const fs::path& path,
                                            std::string_view format, std::uint8_t quality) {
  if (auto made = make_parent(path); !made) return made;
  if (format == "png") {
    auto written = write_png_file(picture, path);
    if (!written) return std::unexpected(kPngFailed + written.error());
    return {};
  }
  return write_jpeg(picture, path, quality);
}

std::expected<StillFit, std::string> save_still_within(const Picture& picture,
                                                       const fs::path& path,
                                                       std::string_view format,
                                                       std::uint8_t quality,
                                                       std::uint64_t max_bytes) {
  // A ceiling of zero means no ceiling, so the search is skipped.
  if (max_bytes == 0) {
    auto saved = save_still(picture, path, format, quality);
    if (!saved) return std::unexpected(saved.error());
    // Reports the quality actually encoded, not the one asked for: a JPEG asked for at 0 reports
    // 1, one at 130 reports 100, and PNG reports 0.
    return StillFit{format == "png" ? 0 : jpeg_quality(quality), false, false, 1};
  }
  if (auto made = make_parent(path); !made) return std::unexpected(made.error());
  // Searched in memory first, so a file that cannot fit leaves nothing.
  auto fitted = fit_still(picture, format, quality, max_bytes);
  if (!fitted) return std::unexpected(fitted.error());
  if (format == "png") {
    // These bytes already meet the ceiling; write_png_file would encode the picture afresh and
    // ignore it.
    auto written = write_file_bytes(path, fitted->file);
    if (!written) return std::unexpected(kPngFailed + written.error());
    return fitted->fit;
  }
  auto file = create_jpeg_file(path);
  if (!file) return std::unexpected(file.error());
  auto written = write_jpeg_bytes(std::move(*file), fitted->file);
  if (!written) return std::unexpected(written.error());
  return fitted->fit;
}

}  // namespace quillo::imaging
