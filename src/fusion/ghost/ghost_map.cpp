/*
 * Runs the ghost detection for a burst. After the checks and the choice of big-zoom mode, it
 * allocates one cleared mask per frame, blurs the reference's chroma and luma, lets workers take
 * the other frames from a queue and fill one mask each, and merges the masks into the map. The
 * reference has to be ready before the workers start, since they all read it. A cancel travels
 * through the flag in the context, which the workers test before each frame.
 */
#include "fusion/ghost/ghost_map.h"

#include "context/context.h"
#include "context/frame_workers.h"
#include "fusion/ghost/frame_mask.h"
#include "fusion/ghost/gaussian3x3.h"
#include "fusion/ghost/region.h"
#include "fusion/ghost/restoration.h"
#include "fusion/ghost/scale2x.h"
#include "kpr/core/matrix.h"
#include "platform/work_queue.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr double kBigZoomRatio = 3.1;

// From the secondary manager, where there is one and it has room.
Buffer<uint8_t> take_buffer(const Context& context, int rows, int64_t row_length) {
  if (context.secondary_memory) {
    if (Buffer<uint8_t> buffer(context.secondary_memory, rows, row_length); buffer) return buffer;
  }
  return {context.memory, rows, row_length};
}

}  // namespace

namespace velmora {

// The state of one call. The workers write nothing of it but the mask of the frame that they hold.
class GhostDetection {
 public:
  // Copying the reference's image copies its description, not its pixels: luma still points to the
  // caller's frame, while the chroma pointers are replaced later. Frame 0 must exist, which
  // CalcGhostMap ensures.
  GhostDetection(Context& context, Image** frames, int count, int reference, float** models,
                 uint8_t threshold, const Rect* crop, const Progress* progress)
      : context_(context),
        frames_(frames),
        count_(count),
        reference_(reference),
        models_(models),
        threshold_(threshold),
        crop_(region_of(context.crop_active, crop, frames[0]->width, frames[0]->height)),
        progress_(progress),
        blurred_(*frames[reference]) {
    // The burst's format is frame 0's.
    blurred_.format = frames[0]->format;
  }

  int run(Image* map) {
    // The masks come first because the reference's blurred luma is stored in one of them.
    if (!allocate_masks()) return kOutOfMemory;
    if (const int result = prepare_reference_chroma()) return result;
    if (const int result = prepare_reference_luma()) return result;
    if (cancelled(progress_)) return kCancelled;
    if (const int result = examine_frames()) return result;

    PerFrame<Image*> masks{};
    for (int i = 0; i < count_; ++i) masks[i] = &masks_[i];
    // The reference's entry holds its blurred luma and not a mask, so its index goes along with
    // the list.
    ghost_map_restor(map, masks.data(), count_, reference_, context_.crop_active, context_.big_zoom,
                     &crop_);
    return cancelled(progress_) ? kCancelled : kOk;
  }

  // A worker's loop.
  int drain(WorkQueue& queue, ivx::Mat& scratch) const {
    const auto examine = [&](int item) {
      if (context_.cancelled) return kCancelled;
      // With reference 2 of 5 frames, items 0 to 3 become frames 0, 1, 3 and 4. With reference 0
      // nothing is shifted, and item 0 is dropped on the next line.
      const int frame = reference_ > 0 && item >= reference_ ? item + 1 : item;
      if (frame == reference_) return kOk;
      // The reference is passed as blurred_ because its pitch 1 has to be that of the blurred
      // chroma, not of the caller's frame.
      return ghost_detect_frame(context_.memory, frames_[frame], &blurred_, models_[frame], scratch,
                                masks_[reference_].plane[0], blurred_.plane + 1, threshold_,
                                masks_[frame].plane, masks_[frame].pitch, &crop_,
                                context_.crop_active, context_.big_zoom);
    };
    const int result = queue.drain(examine, progress_);
    // Makes the other workers stop at their next item.
    if (result == kCancelled) context_.cancelled = true;
    return result;
  }

 private:
  int half_width() const { return blurred_.width / 2; }
  int half_height() const { return blurred_.height / 2; }

  // Both kinds of chroma, without padding.
  int64_t chroma_bytes() const { return 2 * int64_t{half_width()} * half_height(); }

  bool allocate_masks() {
    for (int i = 0; i < count_; ++i) {
      mask_pixels_[i] = take_buffer(context_, half_height(), half_width());
      if (!mask_pixels_[i]) return false;
      // With an active crop the steps write just a part of the mask; the rest must read as free of
      // ghosts.
      mask_pixels_[i].fill(0);
      masks_[i] = grey_image(mask_pixels_[i].plane());
    }
    return true;
  }

  // The blurred planes have no padding, whatever the pitches of the frames are. Other formats are
  // refused once the workers are prepared.
  int prepare_reference_chroma() {
    if (!is_yuv420(blurred_.format)) return kOk;
    const int planes = Planes(blurred_).layout().chroma_planes;
    // Each row of this buffer is a whole chroma plane: two rows for separate planes, one of double
    // length for interleaved pairs.
    chroma_ = take_buffer(context_, planes, chroma_bytes() / planes);
    if (!chroma_) return kOutOfMemory;
    for (int i = 0; i < planes; ++i) {
      blurred_.plane[1 + i] = chroma_.row(i);
      blurred_.pitch[1 + i] = Planes(blurred_)[1].width;
    }
    // The null crop blurs the reference's chroma in full, even when a crop is active.
    return blur_chroma(context_.memory, *frames_[reference_], blurred_.plane + 1, blurred_.pitch[1],
                       nullptr);
  }

  // The reference needs no mask, so that buffer takes its blurred luma.
  int prepare_reference_luma() const {
    const Plane<uint8_t> luma = luma_of(*frames_[reference_]);
    const Plane<uint8_t> image = luma_of(masks_[reference_]);
    // The mask's buffer, half the frame's size each way, then holds the centre window at full
    // resolution.
    if (context_.big_zoom) {
      return Rt_GaussianBlur3x3(context_.memory, luma.data, luma.width, luma.height, luma.pitch,
                                image.data, image.pitch, context_.crop_active, /*window_mode=*/1,
                                &crop_);
    }
    if (const int result = Rt_GrayImageDownArea2x(luma.data, image.data, luma.width, luma.height,
                                                  luma.pitch, image.width, image.height,
                                                  image.pitch, context_.crop_active, &crop_)) {
      return result;
    }
    const Rect area =
        region_around(half_size(crop_), /*margin=*/2, /*step=*/2, image.width, image.height);
    // Blurs in place, as Rt_CalcDiff2 does with the warped frame, so the two sides of the luma
    // comparison have gone through the same filter.
    return Rt_GaussianBlur3x3(context_.memory, image.data, image.width, image.height, image.pitch,
                              image.data, image.pitch, context_.crop_active, /*window_mode=*/0,
                              &area);
  }

  // Defined after the worker's record, which it has to create and which itself refers to this
  // class.
  int examine_frames() const;

  Context& context_;
  Image** frames_;
  int count_;
  int reference_;
  float** models_;
  uint8_t threshold_;
  // The whole frame when no crop is active, so later steps need not tell the cases apart.
  Rect crop_;
  const Progress* progress_;

  Image blurred_;  // the reference, with its chroma planes in chroma_
  Buffer<uint8_t> chroma_;
  // Owns the pixels that masks_ points to, so the two have to change together.
  PerFrame<Buffer<uint8_t>> mask_pixels_;
  PerFrame<Image> masks_{};
};

}  // namespace velmora

// One worker's job. The detection and the queue are shared between workers, while the scratch
// belongs to this one and is reused for each frame it takes.
struct _tag_GHOSTDETECTTHREAD {
  const GhostDetection* detection;
  WorkQueue* queue;
  Plane<uint8_t> scratch;
  int result = kOk;

  int run() const {
    ivx::Mat image = matrix_of(scratch);
    return detection->drain(*queue, image);
  }
};

void* thread_ghost_detect(void* record) { return run_job<_tag_GHOSTDETECTTHREAD>(record); }

int GhostDetection::examine_frames() const {
  // The queue steps over the reference, unless that comes first: then it is polled for and dropped.
  WorkQueue queue(reference_ > 0 ? count_ - 1 : count_);
  if (!queue) return kEventFailed;
  // No entry of the table may exceed kMaxFrameWorkers, the size of the array below.
  const int workers = ThreadsMap[count_ - 1];
  std::array<Buffer<uint8_t>, kMaxFrameWorkers> scratch;
  if (workers > 0 && !is_yuv420(blurred_.format)) return kOutOfMemory;  // no scratch fits it
  for (int i = 0; i < workers; ++i) {
    // Twice the size of the plane handed over below, as blurred chroma has to fit as well as
    // half-size luma. For 1920 x 1080 that is 2 * 960 * 540 = 1036800 bytes.
    scratch[i] = take_buffer(context_, 1, chroma_bytes());
    if (!scratch[i]) return kOutOfMemory;
  }

  // The jobs point to the queue and the scratch, which are locals, so the workers must have ended
  // when this returns.
  const int result = run_workers(thread_ghost_detect, workers, [&](int i) {
    return _tag_GHOSTDETECTTHREAD{
        this, &queue, {scratch[i].data(), half_width(), half_height(), half_width()}};
  });
  // A cancel outranks whatever other result a worker returned.
  return context_.cancelled ? kCancelled : result;
}

int Big_Scale_DigitalZoom(Context* context, Image** frames, Rect* crop) {
  const int width = frames[0]->width, height = frames[0]->height;
  const Rect area = region_of(context->crop_active, crop, width, height);
  // One short side is enough. At a width of 4000, a crop 1290 wide qualifies (3.1 * 1290 = 3999)
  // and one 1291 wide does not. Without an active crop the area is the whole frame, which never
  // does.
  const bool small =
      width > kBigZoomRatio * width_of(area) || height > kBigZoomRatio * height_of(area);
  return small && fits_centre_window(area, width, height);
}

namespace {

// The masks and the reference's chroma are laid out after the reference and frame 0, and the
// workers would write beyond them for a frame of another size or kind.
bool is_one_burst(Image* const* frames, int count) {
  const Image& first = *frames[0];
  for (int i = 1; i < count; ++i) {
    const Image& frame = *frames[i];
    if (frame.width != first.width || frame.height != first.height) return false;
    // Other formats are not compared here, since their chroma is never read.
    if (is_yuv420(first.format) && frame.format != first.format) return false;
  }
  return true;
}

}  // namespace

int CalcGhostMap(Context* context, Image** frames, int count, int reference, float** models,
                 uint8_t threshold, Image** maps, Rect* crop, Progress* progress) {
  // The range check on the reference also rules out a count of 0, so frame 0 can be read from here
  // on.
  if (count > kMaxFrames || reference < 0 || reference >= count) return kInvalidArgument;
  if (!is_one_burst(frames, count)) return kInvalidArgument;
  // Has to be set before the run, which reads it from the context to choose the layout of the
  // masks.
  context->big_zoom = Big_Scale_DigitalZoom(context, frames, crop);

  GhostDetection detection(*context, frames, count, reference, models, threshold, crop, progress);
  const int result = detection.run(maps ? maps[0] : nullptr);
  // The run also polls outside the workers, and a cancel found there has not set the flag yet.
  if (result == kCancelled) context->cancelled = true;
  return result;
}
