// Makes event creation fail, by standing in for the operator new that does not throw.
#pragma once

#include <climits>

namespace velmora::test {

// While it lives, the calls first..last of that operator, counted from 0, fail. By default all do.
// A stable sort calls it too, but does without.
class FailingEvents {
 public:
  explicit FailingEvents(int first = 0, int last = INT_MAX);
  ~FailingEvents();

  // The calls so far, failed or not.
  int attempts() const;
};

}  // namespace velmora::test
