// Every step of the upscaler runs in eight stripes of rows, the first on the calling thread.
#pragma once

#include "platform/band.h"
#include "platform/workers.h"

namespace velmora {

inline constexpr int kUpscaleStripes = 8;

// Runs the records make_stripe(0) .. make_stripe(7) through `entry`.
template <class MakeStripe>
[[nodiscard]] int run_stripes(ThreadEntry entry, MakeStripe&& make_stripe) {
  return run_workers(entry, kUpscaleStripes, make_stripe, Caller::kRunsFirstJob);
}

}  // namespace velmora
