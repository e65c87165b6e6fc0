// The vision library's parallel loop: at most four stripes, on threads that last for one call.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// The stripes of a loop run at the same time on one body, so each writes only what is its own.
class VELMORA_API ParallelLoopBody {
 public:
  virtual ~ParallelLoopBody();
  virtual void operator()(const Range& range) const = 0;
};

// Runs the body over the range, and returns when all of it is done. An nstripes above 0 limits the
// number of stripes. What the body throws is reported.
VELMORA_API void parallel_for_(const Range& range, const ParallelLoopBody& body,
                               double nstripes = -1.0);

// The number of CPUs that the kernel lists as possible, at least 1.
VELMORA_API int getNumberOfCPUs();

// 0 keeps every loop on its calling thread; any other value allows threads, and sets no count.
VELMORA_API void setNumThreads(int n);
VELMORA_API int getNumThreads();  // always 1
VELMORA_API int getThreadNum();   // always 0

}  // namespace ivx
