// The batch export: every photo once per channel, spread over a
// work-stealing pool with one worker per logical processor.
#include "thumbs/export_job.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "animation/animated_fit.h"
#include "animation/animation_encoder.h"
#include "animation/frame_delay.h"
#include "bridge/cancel.h"
#include "imaging/codecs/decoded_size.h"
#include "imaging/codecs/png_writer.h"
#include "imaging/source.h"
#include "imaging/codecs/still_writer.h"
#include "imaging/temp_output.h"
#include "platform/paths.h"
#include "thumbs/channel_render.h"
#include "thumbs/memory_gate.h"
#include "thumbs/naming.h"
#include "thumbs/output_plan.h"

namespace quillo::thumbs {

using imaging::CropRect;

namespace {

// Refused before any worker starts; the job arithmetic further down also divides by the channel
// count, so it must not be zero.
constexpr std::string_view kEmptySelection = "내보낼 사진과 채널을 선택해 주세요.";
// Goes before the text of a caught exception; errors that loaders and encoders return are passed
// on without it.
constexpr std::string_view kJobFailed = "내보내기 실패: ";
// A finished output that cannot be moved into place reads like its writer's
// own failure to create that file.
constexpr std::string_view kPngSaveFailed = "PNG 저장 실패: ";
constexpr std::string_view kFileCreateFailed = "파일 생성 실패: ";
// Covers a WebP animation that cannot be placed, and an animation of either format whose chosen
// bytes cannot be written to its private file.
constexpr std::string_view kFileSaveFailed = "파일 저장 실패: ";

// Decoded sources held at once, across all workers.
constexpr std::uint64_t kSourceMemoryBudget = 4 * imaging::kMemoryLimit;

namespace fs = std::filesystem;
using Outcome = std::expected<void, std::string>;
// No value: the job stopped halfway because the seller cancelled the export;
// it counts neither as saved nor as failed.
using JobEnd = std::optional<Outcome>;

// The state of one export, used by all its workers at once. Jobs are numbered photo by photo: with
// 3 channels, photo 2 and channel 1 (both from 0) make job 2 * 3 + 1 = 7. The vectors get their
// full size up front and never grow, so jobs can write their own entries without a lock. The
// failure list, the progress count and the swept folders each have their own mutex.
struct Shared {
  // Members are initialised in the order they are declared, so plan must stay declared before
  // written and fits, which take their size from it.
  Shared(const ExportRequest& request_in, bridge::EventSink& events_in)
      : request(request_in),
        events(events_in),
        pad(imaging::parse_pad_color(request_in.pad_color)),
        mode(anim_mode(request_in.anim_format)),
        total(static_cast<std::uint64_t>(request_in.items.size()) * request_in.channels.size()),
        sources(kSourceMemoryBudget),
        plan(plan_outputs(item_paths(request_in), request_in.channels, request_in.naming)),
        written(plan.size()),
        fits(plan.size()) {}

  // Static because it runs in the initialiser list, before the object is complete. It keeps the
  // list order, which the job numbers depend on.
  static std::vector<std::string> item_paths(const ExportRequest& request) {
    std::vector<std::string> paths;
    for (const ExportItem& item : request.items) paths.push_back(item.path);
    return paths;
  }

  // Held by reference, like the event sink, so both must outlive the export.
  const ExportRequest& request;
  bridge::EventSink& events;
  imaging::Rgba pad;
  AnimMode mode;
  std::uint64_t total;
  MemoryGate sources;
  // Asked before a photo is loaded, before a job starts and before each animation frame.
  const bridge::CancelCheck cancel;
  // Indexed by job number, and const so that workers can read it without a lock.
  const std::vector<PlannedOutput> plan;
  // Per job, the relative name its file was placed under; empty until then.
  // Each job writes only its own entry.
  std::vector<std::string> written;
  // Per job, what its channel's ceiling made of the file it saved.
  std::vector<imaging::StillFit> fits;

  std::atomic<std::uint64_t> ok{0};
  std::mutex failed_mutex;
  std::vector<ExportFailure> failed;
  // done is counted under the emit lock, so the events leave in the order
  // 1 ... total even though jobs finish on several threads.
  std::mutex emit_mutex;
  // Changed only under emit_mutex; the final read needs no lock because the workers have finished
  // by then.
  std::uint64_t done = 0;

  // Output folders already cleared of what killed exports left behind.
  std::mutex swept_mutex;
  std::set<fs::path> swept;
};

// Each output is written under a private name and renamed into place, so a
// failed job leaves no partial file and an earlier run's file is replaced
// only by a whole one.
std::expected<imaging::TempOutput, std::string> temp_output(Shared& shared,
                                                            const std::string& name) {
  const fs::path path =
      platform::path_from_utf8(shared.request.out_dir) / platform::path_from_utf8(name);
  auto out = imaging::TempOutput::create(path);
  if (!out) return out;
  // With folder naming the name holds a "/", so this is the channel's own subfolder and not the
  // output folder itself.
  const fs::path folder = path.parent_path();
  // Held during the sweep too, so another job that needs the same folder waits until it is done.
  // insert reports true only for the first job to name a folder, which gives one sweep per folder
  // and export. Private files in use, this one included, may lie there meanwhile, so the sweep
  // must spare them.
  std::lock_guard lock(shared.swept_mutex);
  if (shared.swept.insert(folder).second) imaging::remove_dead_leftovers(folder);
  return out;
}

// The last step of a job that saves a file. The name is recorded only once the move has succeeded,
// and an empty entry is how the summaries recognise a job that failed or was cancelled.
Outcome place(Shared& shared, std::size_t job, const std::string& name, imaging::TempOutput& out,
              std::string_view failure_prefix) {
  auto placed = out.place();
  if (!placed) return std::unexpected(std::string(failure_prefix) + placed.error());
  shared.written[job] = name;
  return {};
}

// Called once for each job that saved or failed, never for a cancelled one, so done reaches total
// only when no job was dropped.
void finish_job(Shared& shared, const ExportItem& item, const ChannelSpec& channel,
                const Outcome& outcome) {
  if (outcome) {
    // Relaxed is enough: this is a bare count that no other data depends on, and it is read after
    // the loop has joined its workers.
    shared.ok.fetch_add(1, std::memory_order_relaxed);
  } else {
    // Released at the end of this block, before emit_mutex is taken, so no thread holds both
    // locks.
    std::lock_guard lock(shared.failed_mutex);
    shared.failed.push_back({item.path, channel.name, outcome.error()});
  }
  std::lock_guard lock(shared.emit_mutex);
  // Counted before the emit, so an event that throws still leaves the job counted and the export
  // is not mistaken for a cancelled one.
  ++shared.done;
  try {
    shared.events.emit(kProgressEvent,
                       bridge::Json{{"done", shared.done}, {"total", shared.total}});
  } catch (...) {
    // The page may be gone; the export still finishes.
  }
}

// The job's planned name with the extension its output turned out to need.
std::string output_name(const Shared& shared, std::size_t job, std::string_view extension) {
  return shared.plan[job].base + "." + std::string(extension);
}

// Renders every frame into an opened encoder; false when cancelled.
std::expected<bool, std::string> feed_frames(Shared& shared, const ExportItem& item,
                                             const ChannelSpec& channel,
                                             const imaging::AnimatedSource& source,
                                             const CropRect& crop,
                                             animation::AnimationEncoder& encoder) {
  for (const imaging::DecodedFrame& frame : source.frames) {
    // False is not an error: the callers turn it into an empty JobEnd, which leaves the job out of
    // both counts.
    if (shared.cancel.requested()) return false;
    // The crop, curve and zooms are the same for each frame, so the framing stays still through
    // the animation.
    const imaging::Picture picture = imaging::render_thumbnail(
        frame.picture, crop, channel.width, channel.height, item.pad.value_or(shared.pad),
        item.curve, item.zooms);
    auto added = encoder.add_frame(picture.data, animation::exported_frame_delay_ms(frame.delay_num, frame.delay_den));
    if (!added) return std::unexpected(added.error());
  }
  return true;
}

// Held to the channel's ceiling: the encodes go to the private file, the
// one that fits is written over it last.
JobEnd write_animated_within(Shared& shared, const ExportItem& item, const ChannelSpec& channel,
                             std::size_t job, const imaging::AnimatedSource& source,
                             const CropRect& crop, imaging::TempOutput& out) {
  // Still mode does not get here, because run_channel sends it to write_still, so whatever is not
  // WebP is GIF.
  const auto format = shared.mode == AnimMode::WebP ? animation::AnimationFormat::WebP
                                                    : animation::AnimationFormat::Gif;
  // The callback walks the frames from the first one each time it is called, so repeated encodes
  // at other settings get the same input.
  auto fitted = animation::fit_animation(
      format, out.path(), channel.width, channel.height, channel.quality, channel.max_bytes,
      [&](animation::AnimationEncoder& encoder) {
        return feed_frames(shared, item, channel, source, crop, encoder);
      });
  if (!fitted) return std::unexpected(fitted.error());
  // Two layers: an error means the encode failed, while an empty value inside a success means
  // feed_frames saw the cancel request.
  if (!*fitted) return std::nullopt;
  // The private file may hold an attempt that was not chosen, so the chosen bytes have to replace
  // it before it is placed.
  auto written = imaging::write_file_bytes(out.path(), (*fitted)->file);
  if (!written) return std::unexpected(std::string(kFileSaveFailed) + written.error());
  const animation::AnimatedFit& fit = **fitted;
  // The palette flag is false because it speaks of PNG stills only. A full palette of 256 colours
  // is stored as 0, meaning not reduced, while 128 stays 128 and counts towards fewestColors.
  shared.fits[job] = {fit.quality, fit.lowered, false, fit.encodes, fit.colors < 256 ? fit.colors : 0};
  return Outcome{};
}

// Writes to a private file in one of two ways and then places it. A channel with a ceiling goes
// through the fitting search; one without needs a single encode, streamed frame by frame. An empty
// result means cancelled.
JobEnd write_animated(Shared& shared, const ExportItem& item, const ChannelSpec& channel,
                      std::size_t job, const imaging::AnimatedSource& source,
                      const CropRect& crop) {
  const bool webp = shared.mode == AnimMode::WebP;
  const std::string name = output_name(shared, job, output_extension(channel, true, shared.mode));
  auto out = temp_output(shared, name);
  if (!out) return std::unexpected(out.error());
  if (channel.max_bytes != 0) {
    const JobEnd end = write_animated_within(shared, item, channel, job, source, crop, *out);
    // Cancelled and failed both stop here, before place, so an unfinished file never takes the
    // output's name.
    if (!end || !*end) return end;
  } else {
    auto encoder = animation::AnimationEncoder::open(
        webp ? animation::AnimationFormat::WebP : animation::AnimationFormat::Gif, out->path(),
        channel.width, channel.height, channel.quality);
    if (!encoder) return std::unexpected(encoder.error());
    // The private file goes with `out`; nothing of this output is left.
    auto fed = feed_frames(shared, item, channel, source, crop, *encoder);
    if (!fed) return std::unexpected(fed.error());
    if (!*fed) return std::nullopt;
    // Must succeed before place, since the encoder has not completed the file until then.
    auto finished = encoder->finish();
    if (!finished) return finished;
  }
  return place(shared, job, name, *out, webp ? kFileSaveFailed : kFileCreateFailed);
}

// Encodes to the private file, notes what the ceiling did and places the result. If the placing
// fails, the fits entry stays set but is ignored, because written is still empty for that job.
Outcome write_still(Shared& shared, const ChannelSpec& channel, std::size_t job,
                    const imaging::Picture& picture) {
  const bool png = channel.format == "png";
  const std::string name = output_name(shared, job, output_extension(channel, false, shared.mode));
  auto out = temp_output(shared, name);
  if (!out) return std::unexpected(out.error());
  auto saved = imaging::save_still_within(picture, out->path(), channel.format, channel.quality,
                                          channel.max_bytes);
  if (!saved) return std::unexpected(saved.error());
  shared.fits[job] = *saved;
  return place(shared, job, name, *out, png ? kPngSaveFailed : kFileCreateFailed);
}

// Runs one photo for one channel and turns whatever goes wrong into an error for that pair. An
// animated source stays animated unless the mode is Still, in which case its first frame is drawn
// like a photo.
JobEnd run_channel(Shared& shared, const ExportItem& item, const ChannelSpec& channel,
                   std::size_t job, const imaging::SourceImage& source) {
  // A photo that could not be loaded reports its error once per channel, so the counts still add
  // up to total. With this case gone, a source that is not animated has to be a still, which the
  // dereference below relies on.
  if (const auto* failed = std::get_if<imaging::FailedSource>(&source)) {
    return std::unexpected(failed->error);
  }
  // Checked before any crop is worked out, because the channel's proportions are width divided by
  // height.
  if (channel.width == 0 || channel.height == 0) {
    return std::unexpected(std::string(kBadChannelSize));
  }
  try {
    const auto* animated = std::get_if<imaging::AnimatedSource>(&source);
    const auto* still = std::get_if<imaging::StillSource>(&source);
    if (animated && shared.mode != AnimMode::Still) {
      const CropRect crop = crop_for(item, channel, animated->width, animated->height);
      return write_animated(shared, item, channel, job, *animated, crop);
    }
    const imaging::Rgba pad = item.pad.value_or(shared.pad);
    return write_still(shared, channel, job,
                       animated ? render_first_frame(item, channel, *animated, pad)
                                : render_still(item, channel, *still, pad));
  } catch (const std::exception& e) {
    // One job's fault (out of memory on a huge channel, say) must not end
    // the batch.
    return std::unexpected(std::string(kJobFailed) + e.what());
  }
}

// An exception that escaped here would leave the parallel loop and end the whole batch. As a
// FailedSource it takes the same path as any other load error.
imaging::SourceImage load_guarded(const std::string& path, const imaging::ScaleNeed& need) {
  try {
    return imaging::load_source(path, need);
  } catch (const std::exception& e) {
    return imaging::FailedSource{std::string(kJobFailed) + e.what()};
  }
}

// A cancelled export starts no more jobs; the ones running finish.
void run_job(Shared& shared, const ExportItem& item, std::size_t job,
             const imaging::SourceImage& source) {
  if (shared.cancel.requested()) return;
  // The inverse of the job numbering: with 3 channels, job 7 belongs to channel 7 % 3 = 1.
  const ChannelSpec& channel = shared.request.channels[job % shared.request.channels.size()];
  // An empty end skips the count and the progress event, which leaves done short of total.
  if (const JobEnd end = run_channel(shared, item, channel, job, source)) {
    finish_job(shared, item, channel, *end);
  }
}

// Loads one photo once and runs all its channels on that single decode. The jobs of a photo are
// neighbours: with 5 channels, photo 2 has jobs 10 to 14.
void run_item(Shared& shared, std::size_t index) {
  if (shared.cancel.requested()) return;
  const ExportItem& item = shared.request.items[index];
  const std::vector<ChannelSpec>& channels = shared.request.channels;
  const std::size_t first_job = index * channels.size();
  // Claimed before decoding, for as long as the source is held.
  const GatePass pass(shared.sources,
                      imaging::decoded_bytes_bound(platform::path_from_utf8(item.path)));
  // Declared after the gate pass, so it is destroyed first: the memory is freed before its claim
  // is given back. The scale covers the most demanding channel, since all of them draw from this
  // one decode.
  const imaging::SourceImage source = load_guarded(item.path, scale_need(channels, item));
  if (std::holds_alternative<imaging::FailedSource>(source)) {
    // There is nothing to render, so a plain loop is enough to report the failure for each
    // channel.
    for (std::size_t c = 0; c < channels.size(); ++c) run_job(shared, item, first_job + c, source);
    return;
  }
  // Isolated so a worker waiting for this photo's channels helps only with
  // them and never starts decoding another photo meanwhile.
  tbb::this_task_arena::isolate([&] {
    // A grain of 1 with the simple partitioner makes each channel a task of its own, so idle
    // workers can take over single channels.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, channels.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t c = range.begin(); c != range.end(); ++c) {
            run_job(shared, item, first_job + c, source);
          }
        },
        tbb::simple_partitioner());
  });
  // The source is released here, as soon as its channels are done.
}

// Sums up, for each channel with a ceiling, what it did to the files saved. It reads written and
// fits without a lock, so it may run only after the parallel loop has returned.
std::vector<ChannelCeiling> ceilings(const Shared& shared) {
  const std::vector<ChannelSpec>& channels = shared.request.channels;
  std::vector<ChannelCeiling> out;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    if (channels[c].max_bytes == 0) continue;
    ChannelCeiling ceiling{channels[c].name, channels[c].max_bytes, 0, 0, 0, {}, 0};
    // Steps through one channel's jobs: with 3 channels and 4 photos, channel 1 owns jobs 1, 4, 7
    // and 10.
    for (std::size_t job = c; job < shared.plan.size(); job += channels.size()) {
      if (shared.written[job].empty()) continue;
      const imaging::StillFit& fit = shared.fits[job];
      ceiling.encodes += static_cast<std::uint64_t>(fit.encodes);
      if (fit.lowered) {
        ++ceiling.lowered;
        // Zero in the summary means none yet, so the first lowered file sets it. Files lowered to
        // 80, 65 and 72 leave 65.
        if (fit.quality != 0 && (ceiling.lowest_quality == 0 || fit.quality < ceiling.lowest_quality)) {
          ceiling.lowest_quality = fit.quality;
        }
      }
      if (fit.colors != 0 &&
          (ceiling.fewest_colors == 0 || fit.colors < ceiling.fewest_colors)) {
        ceiling.fewest_colors = fit.colors;
      }
      // Dividing gives the photo: job 7 of 3 channels is photo 2. The jobs are visited in rising
      // order, which keeps the paths in list order.
      if (fit.palette) ceiling.palette.push_back(shared.request.items[job / channels.size()].path);
    }
    out.push_back(std::move(ceiling));
  }
  return out;
}

}  // namespace

// Fails as a whole only for an empty selection; what goes wrong in a single job ends up in the
// result's failed list.
std::expected<ExportResult, std::string> export_thumbnails(const ExportRequest& request,
                                                           bridge::EventSink& events) {
  if (request.items.empty() || request.channels.empty()) {
    return std::unexpected(std::string(kEmptySelection));
  }
  Shared shared(request, events);

  // Returns only when all workers are done, which is why the code below can read the shared state
  // without locks. Each photo is its own task.
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, request.items.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          run_item(shared, i);
        }
      },
      tbb::simple_partitioner());

  ExportResult result;
  result.total = shared.total;
  result.ok = shared.ok.load();
  result.failed = std::move(shared.failed);
  result.out_dir = request.out_dir;
  // Worked out from the counts, not from the request: 9 of 12 jobs done means cancelled, but a
  // cancel that arrives after the last job changes nothing.
  result.cancelled = shared.done < shared.total;
  const std::size_t channels = request.channels.size();
  for (std::size_t job = 0; job < shared.plan.size(); ++job) {
    // A planned rename is reported only if the file was really saved.
    if (!shared.plan[job].renamed || shared.written[job].empty()) continue;
    result.renamed.push_back({request.items[job / channels].path,
                              request.channels[job % channels].name, shared.written[job]});
  }
  result.ceilings = ceilings(shared);
  return result;
}

// The counters that use 0 for none, lowestQuality and fewestColors, go out as null, so the page
// cannot take 0 for a measured value.
bridge::Json to_json(const ExportResult& result) {
  bridge::Json failed = bridge::Json::array();
  for (const ExportFailure& failure : result.failed) {
    failed.push_back(
        {{"path", failure.path}, {"channel", failure.channel}, {"error", failure.error}});
  }
  bridge::Json renamed = bridge::Json::array();
  for (const RenamedOutput& output : result.renamed) {
    renamed.push_back(
        {{"path", output.path}, {"channel", output.channel}, {"name", output.name}});
  }
  bridge::Json ceilings = bridge::Json::array();
  for (const ChannelCeiling& ceiling : result.ceilings) {
    ceilings.push_back({{"channel", ceiling.channel},
                        {"maxBytes", ceiling.max_bytes},
                        {"lowered", ceiling.lowered},
                        {"lowestQuality", ceiling.lowest_quality == 0
                                              ? bridge::Json(nullptr)
                                              : bridge::Json(ceiling.lowest_quality)},
                        {"fewestColors", ceiling.fewest_colors == 0
                                             ? bridge::Json(nullptr)
                                             : bridge::Json(ceiling.fewest_colors)},
                        {"palette", ceiling.palette},
                        {"encodes", ceiling.encodes}});
  }
  return bridge::Json{{"total", result.total},
                      {"ok", result.ok},
                      {"failed", std::move(failed)},
                      {"outDir", result.out_dir},
                      {"renamed", std::move(renamed)},
                      {"cancelled", result.cancelled},
                      {"ceilings", std::move(ceilings)}};
}

// An error reply means a malformed request or an empty selection. An export in which some jobs
// failed still gives a normal reply.
bridge::Reply run_export_thumbnails(const bridge::Args& args, bridge::EventSink& events) {
  auto request = read_export_request(args);
  if (!request) return std::unexpected(request.error());
  auto result = export_thumbnails(*request, events);
  if (!result) return std::unexpected(result.error());
  return to_json(*result);
}

}  // namespace quillo::thumbs
