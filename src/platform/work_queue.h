// Queues that workers pull their work from.
#pragma once

#include <mutex>

#include "platform/band.h"
#include "platform/event.h"
#include "platform/progress.h"
#include "platform/result.h"

namespace velmora {

// Hands out the items 0 .. count - 1, each once. It tests false when its event could not be had.
class WorkQueue {
 public:
  explicit WorkQueue(int count) : count_(count) {}

  explicit operator bool() const { return static_cast<bool>(lock_); }

  // A worker's loop: calls step(item) until none is left or a step returns a failure. Given a
  // progress record, it polls before it takes an item, under the lock, and stops with kCancelled.
  template <class Step>
  [[nodiscard]] int drain(Step&& step, const Progress* progress = nullptr) {
    for (;;) {
      std::unique_lock lock(lock_);
      if (next_ >= count_) return kOk;
      if (cancelled(progress)) return kCancelled;
      const int item = next_++;
      lock.unlock();
      if (const int result = step(item)) return result;
    }
  }

 private:
  EventLock lock_;
  int count_;
  int next_ = 0;
};

// A queue of the bands of band_of(), for steps that cannot fail.
class RowChunks {
 public:
  RowChunks(int rows, int count, int multiple = 1)
      : queue_(count), rows_(rows), count_(count), multiple_(multiple) {}

  explicit operator bool() const { return static_cast<bool>(queue_); }

  // As WorkQueue::drain, calling step(band). An empty chunk is polled for, but not passed on.
  template <class Step>
  [[nodiscard]] int drain(Step&& step, const Progress* progress = nullptr) {
    return queue_.drain(
        [&](int chunk) {
          const Band band = band_of(rows_, count_, chunk, multiple_);
          if (!band.empty()) step(band);
          return kOk;
        },
        progress);
  }

 private:
  WorkQueue queue_;
  int rows_;
  int count_;
  int multiple_;
};

}  // namespace velmora
