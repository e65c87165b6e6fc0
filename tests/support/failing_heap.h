// Makes the system heap fail, by standing in for malloc, its kin and operator new in the test
// program. That reaches the requests of OpenCV and of the standard library too.
#pragma once

#include <climits>

namespace velmora::test {

enum class HeapRequests {
  kNone,
  kAll,
  kEvents,  // the operator new that does not throw; a stable sort calls it too, but does without
};

// While it lives, the requests first..last of any thread, counted from 0, fail. By default all do.
// With kAll, let it end before anything is asserted.
class FailingHeap {
 public:
  explicit FailingHeap(HeapRequests requests, int first = 0, int last = INT_MAX);
  ~FailingHeap();

  // The requests of that kind so far, failed or not.
  int attempts() const;
};

}  // namespace velmora::test
