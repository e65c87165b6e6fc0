/*
 * Replaces the nothrow operator new, numbers its calls and returns null for those in the chosen
 * range.
 */
#include "support/failing_events.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> attempt_count = 0;
std::atomic<int> first_failure = INT_MAX;
std::atomic<int> last_failure = INT_MAX;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  const int index = attempt_count++;
  if (index >= first_failure && index <= last_failure) return nullptr;
  try {
    // Memory comes from the throwing operator, so an ordinary delete frees it.
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace velmora::test {

FailingEvents::FailingEvents(int first, int last) {
  attempt_count = 0;
  first_failure = first;
  last_failure = last;
}

// A start at INT_MAX puts the range out of reach.
FailingEvents::~FailingEvents() { first_failure = INT_MAX; }

int FailingEvents::attempts() const { return attempt_count; }

}  // namespace velmora::test
