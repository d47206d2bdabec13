/*
 * Writes an endlessly looping GIF through giflib, one frame at a time. A frame is first reduced to
 * a palette and indices, then GifScreen cuts it down to the part that changes, and that part goes
 * out as a control block, an image descriptor and rows. giflib's bytes pass through a callback
 * into a fixed buffer and from there to the file. Frames must be written in playing order, because
 * each is stored as a change over the one before. finish() ends the file and is the only call that
 * reports errors from closing it.
 */
#include "animation/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "animation/gif_screen.h"
#include "platform/error_text.h"
#include "platform/open_file.h"

namespace quillo::animation {
namespace {

constexpr const char* kCreateFailed = "파일 생성 실패: ";
constexpr const char* kEncoderFailed = "GIF 인코더 생성 실패: ";
constexpr const char* kLoopFailed = "반복 설정 실패: ";
constexpr const char* kQuantizeFailed = "색 분석 실패: ";
constexpr const char* kEncodeFailed = "GIF 인코딩 실패: ";
constexpr const char* kSaveFailed = "파일 저장 실패: ";
constexpr const char* kFrameSizeMismatch = "장면의 픽셀 수가 캔버스 크기와 다릅니다";
constexpr const char* kClosed = "이미 닫힌 파일입니다";
constexpr const char* kNoMemory = "메모리가 부족합니다";

constexpr std::size_t kBufferSize = 8192;


}  // namespace

// Owns the file and the giflib handle. giflib keeps a raw pointer to this object as its user data,
// so it lives on the heap and must not move while `gif` is open.
struct GifWriter::State {
  std::FILE* file = nullptr;
  GifFileType* gif = nullptr;
  std::array<std::uint8_t, kBufferSize> buffer{};
  std::size_t used = 0;
  int io_error = 0;  // first errno from the file, kept for the message
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  QuantizeOptions quantize;
  // Optional because GifScreen has no default constructor; open() fills it once the size is known.
  std::optional<GifScreen> screen;

  bool flush() {
    // After a file error nothing more is written: the unsent bytes stay in the buffer and every
    // later flush reports failure. An empty buffer counts as success.
    if (used == 0 || io_error != 0) return io_error == 0;
    if (std::fwrite(buffer.data(), 1, used, file) != used) {
      io_error = errno != 0 ? errno : EIO;
      return false;
    }
    used = 0;
    return true;
  }

  // giflib's write callback; returning less than `length` tells it the write failed. A full buffer
  // is flushed only when more bytes arrive: with 8190 bytes used and 5 coming, 2 are copied, the
  // buffer is flushed, and the other 3 start the next one. A disk error can therefore surface in a
  // later giflib call than the one that produced the bytes.
  static int output(GifFileType* gif, const GifByteType* data, int length) {
    auto* self = static_cast<State*>(gif->UserData);
    if (self->io_error != 0 || length < 0) return 0;
    for (int done = 0; done < length;) {
      if (self->used == kBufferSize && !self->flush()) return 0;
      const std::size_t n = std::min<std::size_t>(kBufferSize - self->used, length - done);
      std::copy_n(data + done, n, self->buffer.data() + self->used);
      self->used += n;
      done += static_cast<int>(n);
    }
    return length;
  }

  // Text for a failed giflib call: the file's own error when the bytes could
  // not be written, otherwise giflib's.
  std::string error_text(int gif_error) const {
    // A failed callback makes giflib report only a general write error, so the saved errno is the
    // more useful text.
    if (io_error != 0) return platform::errno_text(io_error);
    const char* text = GifErrorString(gif_error);
    return text != nullptr ? text : "GIF error " + std::to_string(gif_error);
  }

  // Trailer, flush and close; the first failure is returned (0 when none).
  int close() {
    int failure = 0;
    if (gif != nullptr) {
      int gif_error = 0;
      // Must run while the file is still open: giflib sends the trailer through output(), which
      // may leave it in the buffer for the flush below.
      EGifCloseFile(gif, &gif_error);
      gif = nullptr;
    }
    if (file != nullptr) {
      flush();
      failure = io_error;
      // fclose() runs even after an earlier error so the handle is released, but its own error
      // counts only if there was none before.
      if (std::fclose(file) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
      file = nullptr;
    }
    return failure;
  }

  // Covers writers dropped without finish(). Any error is lost here; after finish() both pointers
  // are null and this does nothing.
  ~State() { close(); }
};

std::uint16_t gif_delay_hundredths(std::uint32_t delay_ms) {
  // Rounds to the nearest hundredth of a second: 24 ms gives 2 and 25 ms gives 3. The sum is
  // 64-bit so that adding 5 to a huge delay cannot wrap to a tiny one.
  const std::uint64_t hundredths = (std::uint64_t{delay_ms} + 5) / 10;
  // The format stores the delay in 16 bits, hence the upper limit; 0 ms comes out as 2.
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(hundredths, 2, 65535));
}

GifWriter::GifWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

GifWriter::~GifWriter() = default;

// Writes everything that precedes the first frame. On an error return `state` goes out of scope
// and closes whatever was opened; the file itself stays at `path`.
std::expected<std::unique_ptr<GifWriter>, std::string> GifWriter::open(
    const std::filesystem::path& path, std::uint16_t width, std::uint16_t height,
    const QuantizeOptions& quantize) {
  auto state = std::make_unique<State>();
  state->width = width;
  state->height = height;
  state->quantize = quantize;
  state->screen.emplace(width, height);
  // Cleared so that a stale errno from earlier work is not reported as the reason for this
  // failure.
  errno = 0;
  state->file = platform::open_file(path, "wb");
  if (state->file == nullptr)
    return std::unexpected(kCreateFailed + platform::errno_text(errno != 0 ? errno : EIO));
  // Our 8 KiB buffer is the only one between giflib and the disk.
  std::setvbuf(state->file, nullptr, _IONBF, 0);

  int gif_error = 0;
  state->gif = EGifOpen(state.get(), &State::output, &gif_error);
  if (state->gif == nullptr) return std::unexpected(kEncoderFailed + state->error_text(gif_error));
  // Selects GIF89a, the version that defines the loop and graphic control extensions used here.
  EGifSetGifVersion(state->gif, true);
  // No global colour table is given, so every frame has to bring its own.
  if (EGifPutScreenDesc(state->gif, width, height, 8, 0, nullptr) == GIF_ERROR)
    return std::unexpected(kEncoderFailed + state->error_text(state->gif->Error));

  static constexpr GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then the repeat count as a little-endian 16-bit number, where 0 means without
  // end.
  static constexpr GifByteType kLoopForever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(state->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(state->gif, sizeof kNetscape, kNetscape) == GIF_ERROR ||
      EGifPutExtensionBlock(state->gif, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(state->gif) == GIF_ERROR)
    return std::unexpected(kLoopFailed + state->error_text(state->gif->Error));
  return std::unique_ptr<GifWriter>(new GifWriter(std::move(state)));
}

std::expected<void, std::string> GifWriter::add_frame(std::span<const std::uint8_t> rgba,
                                                      std::uint32_t delay_ms) {
  if (state_->gif == nullptr) return std::unexpected(std::string(kEncodeFailed) + kClosed);
  auto frame = quantize(rgba);
  if (!frame) return std::unexpected(std::move(frame.error()));
  return write(*frame, rgba, delay_ms);
}

// Reads only the size and the quantizer options, which stay as open() set them, and never touches
// the file or the screen. Frames can thus be reduced ahead of their turn and passed to write() in
// order.
std::expected<QuantizedFrame, std::string> GifWriter::quantize(
    std::span<const std::uint8_t> rgba) const {
  const State& s = *state_;
  const std::size_t pixels = std::size_t{s.width} * s.height;
  // Checked first because the loop below reads four bytes for every canvas pixel.
  if (rgba.size() != pixels * 4)
    return std::unexpected(std::string(kEncodeFailed) + kFrameSizeMismatch);

  std::expected<QuantizedFrame, std::string> frame;
  try {
    // Callers hand in opaque frames; alpha is dropped, not composited.
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
      rgb[i * 3] = rgba[i * 4];
      rgb[i * 3 + 1] = rgba[i * 4 + 1];
      rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    frame = quantize_rgb(rgb, s.width, s.height, s.quantize);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kQuantizeFailed) + kNoMemory);
  }
  if (!frame) return std::unexpected(kQuantizeFailed + frame.error());
  return frame;
}

// `source` must be the same RGBA pixels `frame` was reduced from: GifScreen compares them with the
// previous frame's to find what changed.
std::expected<void, std::string> GifWriter::write(const QuantizedFrame& frame,
                                                  std::span<const std::uint8_t> source,
                                                  std::uint32_t delay_ms) {
  State& s = *state_;
  if (s.gif == nullptr) return std::unexpected(std::string(kEncodeFailed) + kClosed);
  const std::size_t pixels = std::size_t{s.width} * s.height;
  if (frame.indices.size() != pixels || source.size() != pixels * 4 || frame.palette.empty() ||
      frame.palette.size() > 256)
    return std::unexpected(std::string(kEncodeFailed) + kFrameSizeMismatch);
  // GifScreen::next() looks up palette entries without a bounds check, so each index is proved
  // valid before the call.
  for (const std::uint8_t index : frame.indices) {
    if (index >= frame.palette.size())
      return std::unexpected(std::string(kEncodeFailed) + kFrameSizeMismatch);
  }

  GifFramePart part;
  try {
    // Also moves the screen model on to this frame, which is why all input checks come before it.
    part = s.screen->next(frame, source);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kEncodeFailed) + kNoMemory);
  }

  // giflib wants a power-of-two table of at least two entries; the padding
  // is black and never referenced.
  int table = 2;
  while (table < static_cast<int>(part.palette.size())) table <<= 1;
  // Zero-filled because giflib copies `table` entries, not just the used ones: five colours need a
  // table of 8, so slots 5 to 7 are read too.
  std::array<GifColorType, 256> colors{};
  for (std::size_t i = 0; i < part.palette.size(); ++i)
    colors[i] = {part.palette[i][0], part.palette[i][1], part.palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(table, colors.data());
  if (map == nullptr) return std::unexpected(std::string(kEncodeFailed) + kNoMemory);

  // Every frame stays on the screen under the next, which draws only its
  // change over it.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = gif_delay_hundredths(delay_ms);
  control.TransparentColor = part.transparent >= 0 ? part.transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t extension_length = EGifGCBToExtension(&control, extension);

  // The control block applies to the image that follows it, so it has to precede the descriptor;
  // the rows come last.
  bool ok = EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                             extension) != GIF_ERROR &&
            EGifPutImageDesc(s.gif, part.left, part.top, part.width, part.height, false, map) !=
                GIF_ERROR;
  // giflib made its own copy of the table for the descriptor, so this one is freed whether or not
  // the calls succeeded.
  GifFreeMapObject(map);
  // Rows are packed at the width of the changed rectangle, not of the canvas. The loop stops at
  // the first failure.
  for (std::uint32_t y = 0; ok && y < part.height; ++y)
    ok = EGifPutLine(s.gif, part.indices.data() + std::size_t{y} * part.width, part.width) !=
         GIF_ERROR;
  if (!ok) return std::unexpected(kEncodeFailed + s.error_text(s.gif->Error));
  if (s.io_error != 0) return std::unexpected(kEncodeFailed + platform::errno_text(s.io_error));
  return {};
}

std::expected<void, std::string> GifWriter::finish() {
  // close() clears both handles, so a second finish() ends here and later frames are refused with
  // the same text.
  if (state_->file == nullptr) return std::unexpected(std::string(kSaveFailed) + kClosed);
  const int failure = state_->close();
  if (failure != 0) return std::unexpected(kSaveFailed + platform::errno_text(failure));
  return {};
}

}  // namespace quillo::animation
