// Makes thread creation fail, by standing in for pthread_create in the test program.
#pragma once

#include <climits>

namespace velmora::test {

// While it lives, the thread creations first..last, counted from 0, fail. By default all do.
class FailingThreads {
 public:
  explicit FailingThreads(int first = 0, int last = INT_MAX);
  ~FailingThreads();

  // The creations asked for so far, failed or not.
  int attempts() const;
};

}  // namespace velmora::test
