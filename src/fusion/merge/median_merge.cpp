/*
 * Merges a burst by resampling all of its frames, a few output rows at a time, into a slice and
 * merging that slice into the output. DoMedianShiftAdd checks the input, derives the scales,
 * allocates a slice and a scratch row for each worker and starts the threads. The workers draw
 * bands of output rows from a shared queue, and MedianShiftAdd_Refion cuts each band into slices.
 * Cancellation travels through the shared context, so one worker's cancel stops the others at
 * their next band.
 */
#include "fusion/merge/median_merge.h"

#include <algorithm>
#include <cmath>

#include "fusion/block_grid.h"
#include "fusion/merge/merge_rows.h"
#include "fusion/merge/scale_slice.h"
#include "fusion/merge/slice_layout.h"
#include "platform/workers.h"

using namespace velmora;
using namespace velmora::merge;

namespace {

// Having more bands than workers lets a thread that finishes early take further work.
constexpr int kBandCount = 32;
constexpr int kMaxMergeWorkers = 8;
constexpr int kMaxFrameSide = 32768;  // as far as 16.16 reaches

bool is_crop(const Rect* crop) {
  return crop && (crop->left != 0 || crop->top != 0 || crop->right != 0 || crop->bottom != 0);
}

// In 4:2:0 images one chroma sample serves 2 x 2 pixels, so odd sides would leave part of a pair.
bool has_whole_pairs(const Image& image) { return image.width % 2 == 0 && image.height % 2 == 0; }

// Also rejects an empty window, which keeps the later divisions by its width and height from
// dividing by zero. Bad geometry is reported ahead of an unserved format or size.
int check_geometry(const Image& frame, const Rect& window, const Image& output) {
  if (!has_whole_pairs(frame) || !has_whole_pairs(output) || window.left < 0 ||
      window.left >= window.right || window.right > frame.width || window.top < 0 ||
      window.top >= window.bottom || window.bottom > frame.height) {
    return kInvalidArgument;
  }
  const bool is_served =
      is_yuv420(frame.format) && std::max(frame.width, frame.height) <= kMaxFrameSide;
  return is_served ? kOk : kUnsupported;
}

// At a whole zoom, a slice has the output rows of two frame rows.
int slice_rows_for(float scale_y) {
  // A zoom of 3 gives 6 rows and a zoom of 1 gives 2. Zooms of 1.5 or 0.5 are not whole and also
  // give 2, so the result stays even.
  return scale_y == std::trunc(scale_y) ? 2 * truncate_to_int(scale_y) : 2;
}

}  // namespace

int _tag_MEDIANMERGER::run() {
  const auto merge_band = [&](int band) {
    if (context->cancelled) return kCancelled;
    // Asking for steps of two slices keeps band starts on slice boundaries.
    const Band rows = band_of(output->height, kBandCount, band, 2 * slice_rows);
    MedianShiftAdd_Refion(reference, rows.begin, rows.end, slice_rows, this, scratch, crop);
    return kOk;
  };
  const int outcome = bands->drain(merge_band, progress);
  if (outcome == kCancelled) context->cancelled = true;
  return outcome;
}

void* thread_median_merging(void* record) { return run_job<_tag_MEDIANMERGER>(record); }

void MedianShiftAdd_Refion(int reference, int first_row, int end_row, int slice_rows,
                           _tag_MEDIANMERGER* record, uint8_t* scratch, Rect* crop) {
  Image& slice = record->slice;
  const int width = record->output->width;
  for (int y = first_row; y < end_row; y += slice_rows) {
    // The end of a band may hold less than a full slice: 10 rows at 4 a slice give 4, 4 and 2. The
    // slice belongs to this worker's record, so changing its height disturbs no other thread.
    slice.height = std::min(end_row - y, slice_rows);
    for (int i = 0; i < record->count; ++i) {
      // Both builders take the same arguments, and i and count tell them which frame's share of
      // the slice to fill. The merge below needs all of the shares, so it follows the loop.
      const auto build = i == reference ? ref_buildScaleSlice : buildWarpScaleSlice_Invert_Affine;
      build(record->frames[i], y, slice.height, width, record->models[i], record->scale_x,
            record->scale_y, slice.plane[0], i, record->count, slice.pitch[0], 0, width, crop);
    }
    MedianShiftAdd_MergeRows(&slice, record->count, reference, record->ghost_maps, record->scale_x,
                             record->scale_y, y, record->output, 0, width, scratch, crop);
  }
}

int DoMedianShiftAdd(Context* context, Image** frames, int count, float** models,
                     Image** ghost_maps, int reference, Image* output, Rect* crop, int workers,
                     Progress* progress) {
  // Has to come before frames[reference] is read, since it is what examines the reference and the
  // count.
  if (const int result = check_burst(*output, reference, count)) return result;
  // From here on a null crop is the one sign for whole frames, so an all-zero rectangle must not
  // get further.
  if (!is_crop(crop)) crop = nullptr;
  const Image& frame = *frames[reference];
  const Rect window = crop ? *crop : Rect{0, 0, frame.width, frame.height};
  if (const int result = check_geometry(frame, window, *output)) return result;

  const float scale_x = static_cast<float>(output->width) / static_cast<float>(width_of(window));
  const float scale_y = static_cast<float>(output->height) / static_cast<float>(height_of(window));
  const int slice_rows = slice_rows_for(scale_y);
  // A short output needs no more slice rows than it has, which bounds the allocation at high
  // zooms.
  const int slice_height = std::min(slice_rows, output->height);
  workers = std::clamp(workers, 1, kMaxMergeWorkers);

  const Buffer<uint8_t> slices(context->memory, int64_t{workers} * slice_height,
                               slice_pitch(count, output->width));
  const Buffer<uint8_t> scratch(context->memory, workers, kMergeScratchBytes);
  if (!slices || !scratch) return kOutOfMemory;
  WorkQueue bands(kBandCount);
  if (!bands) return kEventFailed;

  const int result = run_workers(thread_median_merging, workers, [&](int worker) {
    // Workers own separate rows of one buffer: with a slice height of 4, worker 2 has rows 8 to
    // 11. No locking is needed for them.
    const int top = worker * slice_height;
    const Image slice =
        grey_image(slices.plane().crop({0, top, output->width, top + slice_height}));
    // The queue, slices and scratch are locals of this function, so the records are valid only
    // while it runs and the workers must end before it returns.
    return _tag_MEDIANMERGER{.context = context,
                             .count = count,
                             .reference = reference,
                             .scale_x = scale_x,
                             .scale_y = scale_y,
                             .bands = &bands,
                             .slice_rows = slice_rows,
                             .ghost_maps = ghost_maps,
                             .frames = frames,
                             .models = models,
                             .slice = slice,
                             .output = output,
                             .scratch = scratch.row(worker),
                             .crop = crop,
                             .progress = progress};
  });
  // A request made after the last band was taken would otherwise go unnoticed. An earlier failure
  // is returned as it is, without this poll.
  if (result != kOk || !cancelled(progress)) return result;
  context->cancelled = true;
  return kCancelled;
}
