/*
 * Ranks the frames of a burst by sharpness and picks the two ends. Unless the preprocess workers
 * have filled the scores, the burst is shared out among threads that each write their own range of
 * context->sharpness. One pass over the usable frames then finds the best and the worst.
 */
#include "align/reference_choice.h"

#include <array>

#include "align/sharpness.h"
#include "context/frame_workers.h"
#include "platform/band.h"
#include "platform/event.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kShortBurst = 4;
constexpr float kWeakShare = 0.85f;

struct ScoreJob {
  Context* context;
  Image** frames;
  Band indices;
  uint8_t* scratch;
  const Event* done;
  int result = kOk;

  int run() const {
    // The score_burst path runs with the switch off, so the mode is 0 and frames are reduced 4:1
    // into the worker's own scratch row.
    return vktImage_variance_compuate(frames, scratch, context->sharpness.data(), indices.begin,
                                      indices.end, context->preprocess_on, context->noise_mode);
  }
};

int score_burst(Context& context, Image** frames, int count) {
  const int workers = ThreadsMap[count];
  const Buffer<uint8_t> scratch(context.memory, workers, sharpness_scratch_size(*frames[0]));
  if (!scratch) return kOutOfMemory;
  context.sharpness = {};

  // A missing event does no harm here: joining the thread waits for its scores too.
  const std::array<Event, kMaxFrameWorkers> done;
  // The last worker takes what is left: 7 frames on 3 workers give a share of 2 and the ranges
  // 0-1, 2-3 and 4-6.
  const int share = (count + workers - 2) / workers;
  return run_workers(thread_variance_compuate, workers, [&](int worker) {
    const Band indices{worker * share, worker == workers - 1 ? count : (worker + 1) * share};
    return ScoreJob{&context, frames, indices, scratch.row(worker), &done[worker]};
  });
}

}  // namespace

void* thread_variance_compuate(void* job) { return run_job<ScoreJob>(job); }

int vktRefImageSelect(Context* context, Image** frames, int count, int* reference, int* weakest) {
  if (count < 1 || count > kMaxFrames) return kInvalidArgument;
  if (!context->preprocess_on) {
    if (const int result = score_burst(*context, frames, count)) return result;
  }

  const PerFrame<int>& scores = context->sharpness;
  int best = 0, worst = 0;
  // The first usable frame replaces both starting values, since frame 0 may be unusable. With none
  // usable, the reference stays 0.
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (!context->usable[i]) continue;
    if (first || scores[i] > scores[best]) best = i;
    if (first || scores[i] < scores[worst]) worst = i;
    first = false;
  }
  // With a best score of 1000, a worst of 900 becomes -1 and one of 800 stands.
  if (count <= kShortBurst &&
      static_cast<float>(scores[worst]) > kWeakShare * static_cast<float>(scores[best])) {
    worst = -1;
  }

  if (reference) *reference = best;
  if (weakest) *weakest = worst;
  return kOk;
}
