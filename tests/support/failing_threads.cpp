/*
 * Defines pthread_create for the test program, numbers the calls and returns EAGAIN for those in
 * the chosen range. The others go on to the next definition, looked up once with dlsym().
 */
#include "support/failing_threads.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> attempt_count = 0;
std::atomic<int> first_failure = INT_MAX;
std::atomic<int> last_failure = INT_MAX;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*entry)(void*), void* argument) noexcept {
  // RTLD_NEXT skips this definition, which would otherwise call itself.
  static const auto create =
      reinterpret_cast<decltype(&pthread_create)>(dlsym(RTLD_NEXT, "pthread_create"));
  const int index = attempt_count++;
  if (index >= first_failure && index <= last_failure) return EAGAIN;
  return create(thread, attributes, entry, argument);
}

namespace velmora::test {

FailingThreads::FailingThreads(int first, int last) {
  // Numbering restarts here, so threads made earlier do not count.
  attempt_count = 0;
  first_failure = first;
  last_failure = last;
}

FailingThreads::~FailingThreads() { first_failure = INT_MAX; }

int FailingThreads::attempts() const { return attempt_count; }

}  // namespace velmora::test
