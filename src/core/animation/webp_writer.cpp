/*
 * Collects RGBA frames in a libwebp animation encoder and writes the finished WebP to disk in one
 * go. open prepares the encoder and one configuration shared by all frames, add_frame places each
 * picture on a running timeline, and finish assembles the animation and saves it. The encoder
 * pointer doubles as the open flag: finish clears it, whatever the outcome, and later calls then
 * return an error. No file is touched before finish, so a writer dropped earlier writes nothing.
 */
#include "animation/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "platform/error_text.h"
#include "platform/open_file.h"

namespace quillo::animation {
namespace {

constexpr const char* kCreateFailed = "WebP 저장기 생성 실패: ";
constexpr const char* kAddFailed = "WebP 장면 추가 실패: ";
constexpr const char* kEncodeFailed = "WebP 인코딩 실패: ";
constexpr const char* kSaveFailed = "파일 저장 실패: ";
constexpr const char* kBadConfig = "프레임 인코딩 설정이 올바르지 않습니다";
constexpr const char* kEncoderRefused = "애니메이션 인코더를 만들 수 없습니다";
constexpr const char* kFrameSizeMismatch = "장면의 픽셀 수가 캔버스 크기와 다릅니다";
constexpr const char* kImportFailed = "장면 픽셀을 가져올 수 없습니다";
constexpr const char* kTooLong = "전체 재생 시간이 너무 깁니다";
constexpr const char* kClosed = "이미 닫힌 저장기입니다";

// Copies the message into a string, because the text belongs to the encoder and is gone once that
// is deleted.
std::string encoder_error(WebPAnimEncoder* encoder) {
  const char* text = WebPAnimEncoderGetError(encoder);
  return text != nullptr && *text != '\0' ? text : "unknown error";
}

}  // namespace

struct WebPWriter::State {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config{};
  std::filesystem::path path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Start of the next frame, which is also the end of the last one added.
  std::uint32_t timestamp_ms = 0;

  // Covers the early returns in open and writers dropped without finish; finish sets the pointer
  // to null after deleting, so nothing is freed twice.
  ~State() {
    if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
  }
};

float webp_quality(std::uint8_t quality) {
  // 0 becomes 1 and anything above 100 becomes 100, so the value stays within what libwebp
  // accepts.
  return static_cast<float>(std::clamp<int>(quality, 1, 100));
}

WebPWriter::WebPWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

WebPWriter::~WebPWriter() = default;

std::expected<std::unique_ptr<WebPWriter>, std::string> WebPWriter::open(
    const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
    std::uint8_t quality) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->width = width;
  state->height = height;

  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options))
    return std::unexpected(std::string(kCreateFailed) + kEncoderRefused);
  // 0 means the animation repeats without end.
  options.anim_params.loop_count = 0;
  options.minimize_size = 0;
  // With kmax at 0 libwebp inserts no periodic key frames.
  options.kmin = 0;
  options.kmax = 0;
  // Together with lossless = 0 below, this keeps every frame lossy.
  options.allow_mixed = 0;
  options.verbose = 0;

  WebPConfig& c = state->config;
  if (!WebPConfigInit(&c)) return std::unexpected(std::string(kCreateFailed) + kBadConfig);
  c.lossless = 0;
  c.quality = webp_quality(quality);
  c.target_size = 0;
  c.target_PSNR = 0;
  c.segments = 4;
  c.sns_strength = 80;
  c.filter_strength = 30;
  c.filter_sharpness = 3;
  c.filter_type = 1;
  c.autofilter = 0;
  c.alpha_compression = 1;
  c.alpha_filtering = 1;
  c.alpha_quality = 100;
  c.pass = 1;
  c.show_compressed = 0;
  c.preprocessing = 0;
  c.partitions = 0;
  c.partition_limit = 0;
  // A slower conversion to YUV that keeps coloured edges crisper.
  c.use_sharp_yuv = 1;
  // Checked once here, so add_frame can hand the same configuration to the encoder for each frame.
  if (!WebPValidateConfig(&c)) return std::unexpected(std::string(kCreateFailed) + kBadConfig);

  state->encoder = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
  if (state->encoder == nullptr)
    return std::unexpected(std::string(kCreateFailed) + kEncoderRefused);
  return std::unique_ptr<WebPWriter>(new WebPWriter(std::move(state)));
}

std::expected<void, std::string> WebPWriter::add_frame(std::span<const std::uint8_t> rgba,
                                                       std::uint32_t delay_ms) {
  State& s = *state_;
  if (s.encoder == nullptr) return std::unexpected(std::string(kAddFailed) + kClosed);
  if (rgba.size() != std::size_t{s.width} * s.height * 4)
    return std::unexpected(std::string(kAddFailed) + kFrameSizeMismatch);
  // libwebp keeps timestamps in an int; refuse a total it cannot hold rather
  // than let it wrap.
  const std::uint64_t next = std::uint64_t{s.timestamp_ms} + std::max<std::uint32_t>(delay_ms, 1);
  if (next > INT_MAX) return std::unexpected(std::string(kAddFailed) + kTooLong);

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::unexpected(std::string(kAddFailed) + kImportFailed);
  // Has to be set before the import, which picks its pixel storage by this flag.
  picture.use_argb = 1;
  picture.width = static_cast<int>(s.width);
  picture.height = static_cast<int>(s.height);
  if (!WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(s.width * 4))) {
    WebPPictureFree(&picture);
    return std::unexpected(std::string(kAddFailed) + kImportFailed);
  }
  const int ok =
      WebPAnimEncoderAdd(s.encoder, &picture, static_cast<int>(s.timestamp_ms), &s.config);
  // The picture remains the caller's after adding, so it is freed whether or not the encoder
  // accepted it.
  WebPPictureFree(&picture);
  if (!ok) return std::unexpected(kAddFailed + encoder_error(s.encoder));
  // Advanced only on success: a rejected frame leaves no gap in the timeline.
  s.timestamp_ms = static_cast<std::uint32_t>(next);
  return {};
}

std::expected<void, std::string> WebPWriter::finish() {
  State& s = *state_;
  if (s.encoder == nullptr) return std::unexpected(std::string(kEncodeFailed) + kClosed);
  WebPData data;
  WebPDataInit(&data);
  // A null picture marks the end, and its timestamp gives the last frame its duration. Assembling
  // comes after that.
  if (!WebPAnimEncoderAdd(s.encoder, nullptr, static_cast<int>(s.timestamp_ms), nullptr) ||
      !WebPAnimEncoderAssemble(s.encoder, &data)) {
    // The message has to be fetched before the encoder is deleted below.
    std::string text = kEncodeFailed + encoder_error(s.encoder);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(s.encoder);
    s.encoder = nullptr;
    return std::unexpected(std::move(text));
  }
  // The assembled bytes are held by data, so the encoder's memory can go before the file is
  // written.
  WebPAnimEncoderDelete(s.encoder);
  s.encoder = nullptr;

  // Cleared so that an old error is not blamed on this save; where a call fails without setting
  // errno, EIO stands in.
  errno = 0;
  std::FILE* file = platform::open_file(s.path, "wb");
  int failure = 0;
  if (file == nullptr) {
    failure = errno != 0 ? errno : EIO;
  } else {
    if (std::fwrite(data.bytes, 1, data.size, file) != data.size)
      failure = errno != 0 ? errno : EIO;
    // Closing flushes buffered bytes, so a full disk may show up only here. An earlier write error
    // takes precedence, and the file is closed either way.
    if (std::fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  }
  WebPDataClear(&data);
  if (failure != 0) return std::unexpected(kSaveFailed + platform::errno_text(failure));
  return {};
}

}  // namespace quillo::animation
