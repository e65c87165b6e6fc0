/*
 * Denoises an image in place, after copying it first if a destination is given. The calling thread
 * plans the planes and gives every worker its band of rows, saved margins, buffers and tables
 * before any job runs. Each worker then goes through its band in stripes of up to 240 rows: it
 * gathers one channel with its margins into a block, filters the block, and writes back only the
 * stripe. The context's slots carry progress and results between workers, so one context must not
 * serve two calls at once.
 */
#include "filter/denoise/denoise.h"

#include <algorithm>
#include <array>

#include "context/context.h"
#include "filter/denoise/channels.h"
#include "filter/denoise/pyramid.h"
#include "filter/denoise/range_filter.h"
#include "platform/band.h"
#include "platform/event.h"
#include "platform/progress.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = std::tuple_size_v<decltype(Context::denoise_slots)>;
constexpr int kStripeRows = 240;
constexpr int kMaxLevels = 3;
constexpr int kCoarsestSide = 640;
constexpr int kPollEveryPercent = 10;

// Adds a level while the longer side, halved once per level so far, still exceeds 640: 1280 stays
// at one level, 1920 gets two since 960 is over and 480 is not, and 4000 stops at the limit of
// three.
int level_count(const Image& image) {
  const int side = std::max(image.width, image.height);
  int levels = 1;
  while (levels < kMaxLevels && side >> levels > kCoarsestSide) ++levels;
  return levels;
}

// A quarter of the luma rows, cut at multiples of a stripe.
Band band_of_worker(int height, int worker) {
  // Neighbours compute their shared boundary alike, so the bands meet without gap or overlap. For
  // 1080 rows and four workers the shares 270, 540 and 810 round up to 480, 720 and 960, leaving
  // 120 rows for the last; an image of 100 rows goes wholly to the first worker.
  const auto boundary = [&](int index) {
    const int share = static_cast<int>(int64_t{height} * index / kWorkers);
    return std::min(round_up(share, kStripeRows), height);
  };
  return {boundary(worker), boundary(worker + 1)};
}

// What the workers' counters add up to at the end, as far as pacing the polls needs it.
int stripe_total(const Image& image) {
  const int luma = divide_up(image.height, kStripeRows);
  const int chroma = divide_up(image.height / 2, kStripeRows);
  const int chroma_planes = Planes(image).layout().chroma_planes;
  // With 480 rows and two chroma planes this is 2 * (2 + 1) = 6: two luma stripes of weight 2 and
  // one stripe of weight 1 in each chroma plane.
  return chroma_planes == 0 ? luma : chroma_planes * (luma + chroma);
}

// What the workers of a call share.
struct Plan {
  Context* context;
  ChannelPlanes planes;
  Rect rect;
  int height;
  int levels;
  int stripe_total;
  const Progress* progress;

  // The rows above and below a stripe that its pyramid takes in.
  int margin() const { return 2 << levels; }
};

// One worker's rows of a plane, with the margins around them as they were before the call: the
// neighbouring workers rewrite those meanwhile.
class PlaneBand {
 public:
  [[nodiscard]] bool prepare(const Plan& plan, const ChannelPlane& plane, Band luma_rows) {
    bytes_ = plane.bytes;
    margin_ = plan.margin();
    if (bytes_.empty()) return true;
    rows_ = {luma_rows.begin >> plane.half_height, luma_rows.end >> plane.half_height};
    if (rows_.empty()) return true;

    margins_ = Buffer<uint8_t>(plan.context->memory, 2 * margin_, bytes_.width);
    if (!margins_) return false;
    for (int i = 0; i < margin_; ++i) {
      // Both halves are stored nearest row first, the rows above in the first half and those below
      // in the second; row(y) already leads there for a y outside the band. Rows beyond the plane
      // stay unset, and denoise limits its range so as not to ask for them.
      for (const int y : {rows_.begin - 1 - i, rows_.end + i}) {
        if (y >= 0 && y < bytes_.height) std::copy_n(bytes_.row(y), bytes_.width, row(y));
      }
    }
    return true;
  }

  Band rows() const { return rows_; }

  uint8_t* row(int y) const {
    if (y < rows_.begin) return margins_.row(rows_.begin - 1 - y);
    if (y >= rows_.end) return margins_.row(margin_ + y - rows_.end);
    return bytes_.row(y);
  }

 private:
  Plane<uint8_t> bytes_;
  Band rows_;
  int margin_ = 0;
  Buffer<uint8_t> margins_;
};

// All that a worker needs, taken by the calling thread before any worker starts.
struct Workspace {
  Band luma_rows;
  std::array<PlaneBand, std::tuple_size_v<ChannelPlanes>> bands;
  Buffer<uint8_t> block;  // one channel of a stripe and its margins
  Buffer<uint8_t> scratch;
  Buffer<uint8_t> pyramid;
  Buffer<DenoiseTables> tables;
  Event done;

  [[nodiscard]] bool prepare(const Plan& plan, int worker) {
    luma_rows = band_of_worker(plan.height, worker);
    int width = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
      const ChannelPlane& plane = plan.planes[i];
      if (!bands[i].prepare(plan, plane, luma_rows)) return false;
      if (bands[i].rows().empty()) continue;
      // The first channel has the smallest stride of its plane, and so the most samples.
      width = std::max(width, plane.bytes.width / plane.channels().front().stride);
    }

    void* memory = plan.context->memory;
    const int rows = std::min(kStripeRows + 2 * plan.margin(), plan.height);
    block = Buffer<uint8_t>(memory, rows, width);
    scratch = Buffer<uint8_t>(memory, vktGetPyramidSize(width, rows, 1));
    pyramid = Buffer<uint8_t>(memory, vktGetPyramidSize(width, rows, plan.levels));
    tables = Buffer<DenoiseTables>(memory, 1);
    return block && scratch && pyramid && tables && done;
  }
};

struct DenoiseJob {
  const Plan* plan;
  const Workspace* space;
  DenoiseSlot* slot;
  const Event* done;
  int next_poll_percent = 0;
  int result = kOk;

  // The result also goes into the slot, where the other workers look after each of their stripes.
  int run() { return slot->result = denoise_planes(); }

  int denoise_planes() {
    for (size_t i = 0; i < plan->planes.size(); ++i) {
      const ChannelPlane& plane = plan->planes[i];
      const PlaneBand& band = space->bands[i];
      for (int y = band.rows().begin; y < band.rows().end; y += kStripeRows) {
        const Band stripe{y, std::min(y + kStripeRows, band.rows().end)};
        for (const Channel& channel : plane.channels()) {
          if (const int failure = denoise(plane.bytes, channel, band, stripe)) return failure;
        }
        // This has to wait until all channels of the stripe are in the even rows. The plane's
        // pitch spans two image rows, so half of it leads to the odd row beneath.
        if (plane.doubled) {
          const Plane<uint8_t> even = plane.bytes.rows(stripe.begin, stripe.end);
          Dst_Copy_Data(even.data + even.pitch / 2, even.data, even.width, even.height, even.pitch,
                        even.pitch);
        }
        slot->stripes_done += plane.progress_weight;
        if (const int failure = reason_to_stop()) return failure;
      }
    }
    return kOk;
  }

  int denoise(Plane<uint8_t> bytes, const Channel& channel, const PlaneBand& band,
              Band stripe) const {
    // From here on, rows are the channel's, and those of the block count from `first`.
    const int step = channel.row_step;
    // For packed chroma with one level and 1080 rows, the stripe 240..480 with its margin of 4
    // gives first 236 / 2 = 118 and end 484 / 2 = 242. The stripe is then rows 2 up to 122 of a
    // 124-row block.
    const int first = std::max(stripe.begin - plan->margin(), 0) / step;
    const int end = divide_up(std::min(stripe.end + plan->margin(), bytes.height), step);
    const int width = bytes.width / channel.stride, rows = end - first;
    if (width == 0) return kOk;
    const Plane<uint8_t> block{space->block.data(), width, rows, width};
    for (int y = 0; y < rows; ++y) {
      channel.extract(band.row((first + y) * step), block.row(y), width);
    }

    const DenoiseTables& tables = space->tables[0];
    const auto& sq = channel.chroma ? tables.chroma_sq : tables.luma_sq;
    const auto& lin = channel.chroma ? tables.chroma_lin : tables.luma_lin;
    // Chroma is walked at half the image's height, so the rectangle's rows are halved for it.
    // Clamping turns a rectangle that lies wholly above or below the block into an empty range.
    const auto block_row = [&](int y) {
      return std::clamp(y >> channel.chroma, first, end) - first;
    };
    const Rect& rect = plan->rect;
    if (const int failure = vktPyramidDenoiseBlock(
            plan->context->memory, block.data, width, rows, block.pitch, block_row(rect.top),
            block_row(rect.bottom), rect.left >> channel.chroma, rect.right >> channel.chroma,
            stripe.begin / step - first, divide_up(stripe.end, step) - first, plan->levels,
            space->scratch.data(), space->pyramid.data(), space->pyramid.size(),
            &sq[DenoiseTables::kCentre], &lin[DenoiseTables::kCentre], tables.reciprocals.data())) {
      return failure;
    }

    // With a row step of 2, rows 240 and 241 both take channel row 120, so the odd row repeats the
    // even one. The margins are not written back.
    for (int y = stripe.begin; y < stripe.end; ++y) {
      channel.insert(block.row(y / step - first), bytes.row(y), width);
    }
    return kOk;
  }

  // The topmost worker polls for all; the others learn of a cancel from its slot.
  int reason_to_stop() {
    const auto& slots = plan->context->denoise_slots;
    if (space->luma_rows.begin == 0) {
      int stripes = 0;
      for (const DenoiseSlot& other : slots) stripes += other.stripes_done;
      // The threshold starts at 0, so the first stripe polls, and each poll raises it by 10, at
      // most once per stripe. Polling ends with this worker's own band, even if others are still
      // busy.
      if (int64_t{stripes} * 100 / plan->stripe_total >= next_poll_percent) {
        if (cancelled(plan->progress)) return kCancelled;
        next_poll_percent += kPollEveryPercent;
      }
    }
    // This includes the worker's own slot, which is still clear while it runs. Returning another
    // worker's failure makes this one report it too.
    for (const DenoiseSlot& other : slots) {
      if (const int failure = other.result) return failure;
    }
    return kOk;
  }
};

}  // namespace

void Dst_Copy_Data(uint8_t* dst, const uint8_t* src, int row_bytes, int rows, int dst_pitch,
                   int src_pitch) {
  copy_plane<uint8_t>({src, row_bytes, rows, src_pitch}, {dst, row_bytes, rows, dst_pitch});
}

void* thread_Pyramid_Denoise(void* job) { return run_job<DenoiseJob>(job); }

int vktImgPyramidDenoise_Stripe(Context* context, Image* source, Image* destination, Rect rect,
                                float luma_threshold, float chroma_threshold, int flag,
                                Progress* progress) {
  if (!context || !source) return kInvalidArgument;
  if (!layout_of(source->format) || source->format == VELMORA_FORMAT_GREY) return kUnsupported;
  if (destination) {
    if (const int result = CopyImageData(destination, source)) return result;
  }
  const Image& image = destination ? *destination : *source;
  if (image.width <= 0 || image.height <= 0) return kOk;

  const Plan plan{.context = context,
                  .planes = channel_planes(image, flag == kDenoiseLumaAndChroma),
                  .rect = rect,
                  .height = image.height,
                  .levels = level_count(image),
                  .stripe_total = stripe_total(image),
                  .progress = progress};
  std::array<Workspace, kWorkers> spaces;
  // All workspaces are prepared before the first worker starts, so this return leaves no thread to
  // stop and no pixel filtered. A missing event is reported the same way as missing memory.
  for (int i = 0; i < kWorkers; ++i) {
    if (!spaces[i].prepare(plan, i)) return kOutOfMemory;
  }
  spaces[0].tables[0].fill(luma_threshold, chroma_threshold);
  for (int i = 1; i < kWorkers; ++i) spaces[i].tables[0] = spaces[0].tables[0];

  // Clears what an earlier call left in the slot: an old result would stop the workers at their
  // first check, and old counts would bring the polls forward.
  const auto make_job = [&](int worker) {
    DenoiseSlot& slot = context->denoise_slots[worker];
    slot.stripes_done = 0;
    slot.result = kOk;
    return DenoiseJob{&plan, &spaces[worker], &slot, &spaces[worker].done};
  };
  // The jobs point into plan and spaces on this stack frame, so all of them have to finish before
  // the function returns. After a cancel or a failure, nothing here undoes the stripes already
  // written.
  return run_workers(thread_Pyramid_Denoise, kWorkers, make_job, Caller::kRunsFirstJob);
}
