#include "imaging/codecs/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/codecs/codecs.h"

namespace quillo::imaging::gif {

namespace {

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

int read_from_input(GifFileType* gif, GifByteType* into, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  return static_cast<int>(input->read(into, static_cast<std::size_t>(length)));
}

std::string gif_text(int code) {
  switch (code) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
    case D_GIF_ERR_NO_SCRN_DSCR:  // what opening says when the screen could not be read
      return codec::kTruncatedText;
    case D_GIF_ERR_NOT_ENOUGH_MEM:
      return codec::kOutOfMemoryText;
    default: {
      const char* text = GifErrorString(code);
      return codec::library_failure(text != nullptr ? text : "");
    }
  }
}

std::string side_limit_text(std::uint32_t max_side) {
  return "가로와 세로는 " + std::to_string(max_side) + "픽셀까지만 열 수 있습니다";
}

struct Rect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // clipped to the canvas, x1/y1 exclusive
};

Rect clip(const GifImageDesc& d, std::uint32_t width, std::uint32_t height) {
  const auto left = static_cast<std::uint32_t>(std::max(d.Left, 0));
  const auto top = static_cast<std::uint32_t>(std::max(d.Top, 0));
  Rect r;
  r.x0 = std::min(left, width);
  r.y0 = std::min(top, height);
  r.x1 = std::min<std::uint64_t>(
      std::uint64_t{left} + static_cast<std::uint32_t>(std::max(d.Width, 0)), width);
  r.y1 = std::min<std::uint64_t>(
      std::uint64_t{top} + static_cast<std::uint32_t>(std::max(d.Height, 0)), height);
  return r;
}

void clear(Picture& canvas, const Rect& r) {
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    std::uint8_t* row =
        canvas.data.data() + (static_cast<std::size_t>(y) * canvas.width + r.x0) * 4;
    std::fill(row, row + static_cast<std::size_t>(r.x1 - r.x0) * 4, 0);
  }
}

// Row order of an interlaced image: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (std::uint32_t y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

class Composer {
 public:
  Composer(GifFileType* gif, const Options& options) : gif_(gif), options_(options) {}

  std::expected<Composed, Error> run() {
    result_.width = static_cast<std::uint32_t>(std::max(gif_->SWidth, 0));
    result_.height = static_cast<std::uint32_t>(std::max(gif_->SHeight, 0));
    if (result_.width > options_.max_side || result_.height > options_.max_side) {
      return std::unexpected(Error{Failure::TooLarge, side_limit_text(options_.max_side)});
    }
    const std::uint64_t budget =
        std::min(frame_budget(result_.width, result_.height), options_.max_frames);
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
        // Many files in the wild simply stop after their last frame.
        if (count_ > 0) break;
        return std::unexpected(Error{Failure::Frame, gif_text(gif_->Error)});
      }
      if (type == TERMINATE_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        if (auto ok = read_extension(); !ok) return std::unexpected(ok.error());
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (count_ >= budget) {
        return std::unexpected(Error{Failure::TooManyFrames, "", budget});
      }
      if (auto ok = read_frame(); !ok) return std::unexpected(ok.error());
      if (options_.first_frame_only) break;
    }
    // The last frame takes the canvas itself: a one-frame GIF, or a still
    // read from the first frame, costs one canvas, not two.
    if (pending_) {
      pending_->picture = std::move(canvas_);
      result_.frames.push_back(std::move(*pending_));
    }
    return Composed{std::move(result_), count_};
  }

 private:
  std::expected<void, Error> read_extension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return frame_error();
    bool first = true;
    while (block != nullptr) {
      if (first && code == GRAPHICS_EXT_FUNC_CODE) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) control_ = gcb;
      }
      first = false;
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return frame_error();
    }
    return {};
  }

  std::expected<void, Error> frame_error() const {
    return std::unexpected(Error{Failure::Frame, gif_text(gif_->Error)});
  }

  std::expected<void, Error> read_frame() {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return frame_error();
    const GifImageDesc desc = gif_->Image;
    const GraphicsControlBlock control = control_;
    control_ = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    const Rect rect = clip(desc, result_.width, result_.height);
    // The canvas, and the part of it kept for "restore to previous", are
    // charged together against the per-picture memory limit.
    const std::uint64_t saved = control.DisposalMode == DISPOSE_PREVIOUS ? area(rect) : 0;
    if (!codec::fits_memory(result_.width, result_.height, 4) ||
        saved > (codec::kMemoryLimit - canvas_bytes()) / 4) {
      return std::unexpected(Error{Failure::Frame, codec::kMemoryLimitText});
    }
    // Memory is taken only once the frame's data has begun to decode, so a
    // header claiming a large screen over a cut-off file costs nothing.
    const auto ready = [&] {
      if (!canvas_ready_) {
        canvas_ = make_rgba(result_.width, result_.height);
        canvas_ready_ = true;
      }
      // The frame before is copied out only now that another one follows.
      if (pending_) {
        pending_->picture = canvas_;
        result_.frames.push_back(std::move(*pending_));
        pending_.reset();
      }
      // The previous frame's disposal happens just before this one is drawn.
      if (previous_disposal_ == DISPOSE_BACKGROUND) clear(canvas_, previous_rect_);
      if (previous_disposal_ == DISPOSE_PREVIOUS) restore(previous_rect_);
      if (control.DisposalMode == DISPOSE_PREVIOUS) save(rect);
    };
    if (auto ok = draw(desc, rect, control.TransparentColor, ready); !ok) return ok;
    previous_disposal_ = control.DisposalMode;
    previous_rect_ = rect;

    ++count_;
    if (options_.keep_first_only && count_ > 1) return {};
    DecodedFrame frame;
    frame.delay_num = static_cast<std::uint32_t>(std::max(control.DelayTime, 0)) * 10;
    frame.delay_den = 1;
    pending_ = std::move(frame);
    return {};
  }

  std::uint64_t canvas_bytes() const { return std::uint64_t{result_.width} * result_.height * 4; }
  static std::uint64_t area(const Rect& r) { return std::uint64_t{r.x1 - r.x0} * (r.y1 - r.y0); }

  // Only the part of the canvas a frame covers is kept for "restore to
  // previous".
  void save(const Rect& r) {
    const std::size_t width = r.x1 - r.x0;
    saved_.assign(area(r) * 4, 0);
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
      const std::uint8_t* row = pixel(r.x0, y);
      std::copy(row, row + width * 4, saved_.begin() + static_cast<std::ptrdiff_t>((y - r.y0) * width * 4));
    }
  }

  void restore(const Rect& r) {
    const std::size_t width = r.x1 - r.x0;
    if (saved_.size() != width * (r.y1 - r.y0) * 4) return;
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
      const auto from = saved_.begin() + static_cast<std::ptrdiff_t>((y - r.y0) * width * 4);
      std::copy(from, from + static_cast<std::ptrdiff_t>(width * 4), pixel(r.x0, y));
    }
  }

  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
    return canvas_.data.data() + (static_cast<std::size_t>(y) * canvas_.width + x) * 4;
  }

  // Skips the rest of the frame's data blocks without decoding them.
  std::expected<void, Error> skip_data() {
    GifByteType* block = nullptr;
    do {
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return frame_error();
    } while (block != nullptr);
    return {};
  }

  // ready() makes the canvas ready to draw on; it runs once, after the
  // first of the frame's data has been read.
  template <class Ready>
  std::expected<void, Error> draw(const GifImageDesc& desc, const Rect& rect, int transparent,
                                  const Ready& ready) {
    const std::uint32_t width = static_cast<std::uint32_t>(std::max(desc.Width, 0));
    const std::uint32_t height = static_cast<std::uint32_t>(std::max(desc.Height, 0));
    if (width == 0 || height == 0 || rect.x0 == rect.x1 || rect.y0 == rect.y1) {
      // Nothing of it lands on the canvas, but its data must be passed.
      int code_size = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif_, &code_size, &block) == GIF_ERROR) return frame_error();
      if (block != nullptr) {
        if (auto ok = skip_data(); !ok) return ok;
      }
      ready();
      return {};
    }
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    const int colours = map != nullptr ? map->ColorCount : 0;
    const std::uint32_t top = static_cast<std::uint32_t>(std::max(desc.Top, 0));
    const std::uint32_t left = static_cast<std::uint32_t>(std::max(desc.Left, 0));
    // Rows below the canvas are never shown, so decoding stops at the last
    // row that is: a frame far taller than its screen costs no more than
    // the screen.
    const std::vector<std::uint32_t> rows = row_order(height, desc.Interlace);
    std::size_t last = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (top + std::uint64_t{rows[i]} < rect.y1) last = i;
    }
    std::vector<GifPixelType> line(width);
    for (std::size_t i = 0; i <= last; ++i) {
      if (DGifGetLine(gif_, line.data(), static_cast<int>(width)) == GIF_ERROR) {
        return frame_error();
      }
      if (i == 0) ready();
      const std::uint64_t cy = std::uint64_t{top} + rows[i];
      if (cy < rect.y0 || cy >= rect.y1) continue;
      std::uint8_t* row = pixel(0, static_cast<std::uint32_t>(cy));
      for (std::uint32_t cx = rect.x0; cx < rect.x1; ++cx) {
        const int index = line[cx - left];
        // Transparent pixels and indices past the palette leave the canvas as it is.
        if (index == transparent || index >= colours) continue;
        const GifColorType& c = map->Colors[index];
        std::uint8_t* o = row + static_cast<std::size_t>(cx) * 4;
        o[0] = c.Red;
        o[1] = c.Green;
        o[2] = c.Blue;
        o[3] = 255;
      }
    }
    if (last + 1 == rows.size()) return {};
    return skip_data();
  }

  GifFileType* gif_;
  Options options_;
  GifFrames result_;
  Picture canvas_;
  bool canvas_ready_ = false;
  std::vector<std::uint8_t> saved_;
  // The frame just drawn, whose picture is still the canvas.
  std::optional<DecodedFrame> pending_;
  GraphicsControlBlock control_{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  int previous_disposal_ = DISPOSAL_UNSPECIFIED;
  Rect previous_rect_;
  std::uint64_t count_ = 0;
};

}  // namespace

std::uint64_t frame_budget(std::uint32_t width, std::uint32_t height) {
  std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (bytes == 0) bytes = 1;
  return std::max<std::uint64_t>(kFrameBudgetBytes / bytes, 1);
}

std::size_t MemoryInput::read(std::uint8_t* into, std::size_t length) {
  const std::size_t n = std::min(length, bytes_.size() - at_);
  if (n > 0) std::memcpy(into, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

std::expected<Composed, Error> read(Input& input, const Options& options) {
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, read_from_input, &error));
  if (!gif) return std::unexpected(Error{Failure::Header, gif_text(error)});
  return Composer(gif.get(), options).run();
}

}  // namespace quillo::imaging::gif
