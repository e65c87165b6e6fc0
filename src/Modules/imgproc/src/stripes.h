// How the resizes and the perspective warp share out their work.
#pragma once

#include "kpr/core/parallel.h"

namespace velmora {

// Runs the body over the destination's rows, with a stripe for every 65536 pixels.
inline void run_over_rows(const ivx::ParallelLoopBody& body, const cv::Mat& destination) {
  ivx::parallel_for_({0, destination.rows}, body, static_cast<double>(destination.total() >> 16));
}

}  // namespace velmora
