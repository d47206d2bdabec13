/*
 * Puts one interface over the GIF and WebP writers. open checks the size limits of the format and
 * stores the matching writer in a variant; the other methods dispatch on which one is held. Frames
 * go in either directly through add_frame or through prepare followed by add_prepared, and finish
 * then closes the encoder. A null impl_ is the closed state, and these methods answer it with an
 * error.
 */
#include "animation/animation_encoder.h"

#include <system_error>
#include <utility>
#include <variant>

#include "animation/gif_writer.h"
#include "animation/webp_writer.h"
#include "platform/error_text.h"

namespace quillo::animation {
namespace {

constexpr const char* kFolderFailed = "폴더 생성 실패: ";
constexpr const char* kGifTooLarge = "GIF 규격상 65,535px 를 넘는 크기는 저장할 수 없습니다.";
constexpr const char* kWebPTooLarge = "WebP 규격상 16,383px 를 넘는 크기는 저장할 수 없습니다.";
constexpr const char* kClosed = "이미 닫힌 저장기입니다";

constexpr std::uint32_t kGifMaxSide = 65535;
constexpr std::uint32_t kWebPMaxSide = 16383;

}  // namespace

class AnimationEncoder::Impl {
 public:
  // The alternative held also records the format. A new Impl starts with a null GifWriter pointer,
  // so open must assign a writer before handing the encoder out.
  std::variant<std::unique_ptr<GifWriter>, std::unique_ptr<WebPWriter>> writer;
};

AnimationEncoder::AnimationEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, not in the header, because unique_ptr needs the
// complete Impl to delete it. A moved-from encoder counts as closed.
AnimationEncoder::AnimationEncoder(AnimationEncoder&&) noexcept = default;
AnimationEncoder& AnimationEncoder::operator=(AnimationEncoder&&) noexcept = default;
AnimationEncoder::~AnimationEncoder() = default;

std::expected<AnimationEncoder, std::string> AnimationEncoder::open(
    AnimationFormat format, const std::filesystem::path& path, std::uint32_t width,
    std::uint32_t height, std::uint8_t quality, std::uint32_t gif_colors) {
  // A bare file name has no parent, and there is then no folder to create.
  if (const auto parent = path.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(kFolderFailed + platform::error_text(ec));
  }
  auto impl = std::make_unique<Impl>();
  if (format == AnimationFormat::Gif) {
    // This check must come before the casts to 16 bits below: a width of 65536 would silently
    // become 0.
    if (width > kGifMaxSide || height > kGifMaxSide) return std::unexpected(kGifTooLarge);
    QuantizeOptions quantize;
    quantize.max_colors = gif_colors;
    auto gif = GifWriter::open(path, static_cast<std::uint16_t>(width),
                               static_cast<std::uint16_t>(height), quantize);
    if (!gif) return std::unexpected(std::move(gif.error()));
    impl->writer = std::move(*gif);
  } else {
    if (width > kWebPMaxSide || height > kWebPMaxSide) return std::unexpected(kWebPTooLarge);
    auto webp = WebPWriter::open(path, width, height, quality);
    if (!webp) return std::unexpected(std::move(webp.error()));
    impl->writer = std::move(*webp);
  }
  return AnimationEncoder(std::move(impl));
}

std::expected<void, std::string> AnimationEncoder::add_frame(std::span<const std::uint8_t> rgba,
                                                             std::uint32_t delay_ms) {
  if (!impl_) return std::unexpected(kClosed);
  return std::visit([&](auto& writer) { return writer->add_frame(rgba, delay_ms); }, impl_->writer);
}

// Only a GIF needs work here; for WebP the pixels are just passed along. It is const and changes
// no encoder state.
std::expected<PreparedFrame, std::string> AnimationEncoder::prepare(
    imaging::PixelBuffer rgba) const {
  if (!impl_) return std::unexpected(kClosed);
  PreparedFrame prepared;
  if (auto* gif = std::get_if<std::unique_ptr<GifWriter>>(&impl_->writer)) {
    auto frame = (*gif)->quantize(rgba);
    if (!frame) return std::unexpected(std::move(frame.error()));
    prepared.quantized = std::move(*frame);
  }
  // The pixels are moved only after quantize has read them. They travel on with the palette
  // because the GIF writer needs both.
  prepared.rgba = std::move(rgba);
  return prepared;
}

// The frame should come from prepare on an encoder of the same format, since one prepared for WebP
// carries no palette or indices for the GIF branch.
std::expected<void, std::string> AnimationEncoder::add_prepared(PreparedFrame frame,
                                                                std::uint32_t delay_ms) {
  if (!impl_) return std::unexpected(kClosed);
  if (auto* gif = std::get_if<std::unique_ptr<GifWriter>>(&impl_->writer))
    return (*gif)->write(frame.quantized, frame.rgba, delay_ms);
  return std::get<std::unique_ptr<WebPWriter>>(impl_->writer)->add_frame(frame.rgba, delay_ms);
}

std::expected<void, std::string> AnimationEncoder::finish() {
  if (!impl_) return std::unexpected(kClosed);
  auto result = std::visit([](auto& writer) { return writer->finish(); }, impl_->writer);
  // Runs on failure as well, so the writer is destroyed either way and a second finish gets the
  // closed error. The result is stored first because it comes from that writer.
  impl_.reset();
  return result;
}

}  // namespace quillo::animation
