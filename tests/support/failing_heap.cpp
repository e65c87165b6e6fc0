#include "support/failing_heap.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

// A sanitizer's runtime calls malloc before it can run instrumented code, which rules out
// std::atomic and guarded statics on that path.
#define UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))

using velmora::test::HeapRequests;

namespace {

// Set while no other thread runs.
struct {
  HeapRequests requests = HeapRequests::kNone;
  int first = 0;
  int last = 0;
} failing;
int attempt_count = 0;
thread_local bool exempt = false;

UNINSTRUMENTED bool fails(HeapRequests requests) {
  if (exempt || requests != failing.requests) return false;
  const int index = __atomic_fetch_add(&attempt_count, 1, __ATOMIC_RELAXED);
  if (index < failing.first || index > failing.last) return false;
  errno = ENOMEM;
  return true;
}

// The definition that `function` stands in for: the sanitizer's, or the C library's.
template <auto function>
UNINSTRUMENTED auto original(const char* name) {
  static void* address = nullptr;
  if (!__atomic_load_n(&address, __ATOMIC_RELAXED)) {
    __atomic_store_n(&address, dlsym(RTLD_NEXT, name), __ATOMIC_RELAXED);
  }
  return reinterpret_cast<decltype(function)>(__atomic_load_n(&address, __ATOMIC_RELAXED));
}

}  // namespace

extern "C" {

UNINSTRUMENTED void* malloc(size_t size) noexcept {
  return fails(HeapRequests::kAll) ? nullptr : original<malloc>("malloc")(size);
}

UNINSTRUMENTED void* calloc(size_t count, size_t size) noexcept {
  return fails(HeapRequests::kAll) ? nullptr : original<calloc>("calloc")(count, size);
}

UNINSTRUMENTED void* realloc(void* block, size_t size) noexcept {
  return fails(HeapRequests::kAll) ? nullptr : original<realloc>("realloc")(block, size);
}

UNINSTRUMENTED int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  return fails(HeapRequests::kAll)
             ? ENOMEM
             : original<posix_memalign>("posix_memalign")(block, alignment, size);
}

// A sanitizer calls this as each thread starts, and aborts if it finds no memory.
UNINSTRUMENTED int pthread_getattr_np(pthread_t thread, pthread_attr_t* attributes) noexcept {
  exempt = true;
  const int result = original<pthread_getattr_np>("pthread_getattr_np")(thread, attributes);
  exempt = false;
  return result;
}

}  // extern "C"

// A sanitizer's own operators would go past malloc.
void* operator new(size_t size) {
  if (void* block = std::malloc(size)) return block;
  throw std::bad_alloc();
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return fails(HeapRequests::kEvents) ? nullptr : std::malloc(size);
}

void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace velmora::test {

FailingHeap::FailingHeap(HeapRequests requests, int first, int last) {
  attempt_count = 0;
  failing = {requests, first, last};
}

FailingHeap::~FailingHeap() { failing = {}; }

int FailingHeap::attempts() const { return __atomic_load_n(&attempt_count, __ATOMIC_RELAXED); }

}  // namespace velmora::test
