/*
 * Hands out 16-byte aligned blocks, from malloc or from a manager that the host installs.
 * fastMalloc takes 20 bytes more than asked, moves up to an aligned address and leaves the low
 * word of the start just before it; fastFree reads that word to find what to give back. Both use
 * the hook as it stands at the call, so a block must be freed under the manager that supplied it.
 */
#include "kpr/core/alloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kpr/core/check.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/core/src/alloc";

// The word before an aligned block holds the address at which the taken block starts. On 64-bit
// machines that is its lower half, which is enough to tell the distance between the two.
using StartWord = uint32_t;
constexpr size_t kAlignment = 16;
constexpr size_t kOverhead = kAlignment + sizeof(StartWord);

struct Hook {
  AllocFunc alloc = nullptr;
  FreeFunc free = nullptr;
  void* userdata = nullptr;
} hook;

StartWord low_word(const void* address) {
  return static_cast<StartWord>(reinterpret_cast<uintptr_t>(address));
}

char* take(size_t size) {
  // Tested before the overhead is added, so that the sum cannot wrap round to a small size.
  if (size > std::numeric_limits<ptrdiff_t>::max() - kOverhead) return nullptr;
  size += kOverhead;
  return static_cast<char*>(hook.alloc ? hook.alloc(hook.userdata, size) : std::malloc(size));
}

}  // namespace

void setMemoryManager(AllocFunc alloc_func, FreeFunc free_func, void* userdata) {
  if (check(!alloc_func == !free_func,
            "(alloc_func == NULL && free_func == NULL) || "
            "(alloc_func != NULL && free_func != NULL)",
            {"void ivx::setMemoryManager(ivx::AllocFunc, ivx::FreeFunc, void*)", kFile, 1})) {
    hook = {alloc_func, free_func, userdata};
  }
}

void* fastMalloc(size_t size) {
  char* start = take(size);
  if (!start) {
    char message[64];
    std::snprintf(message, sizeof message, "Failed to allocate %zu bytes", size);
    report(StsNoMem, message, {"void* ivx::fastMalloc(size_t)", kFile, 2});
    return nullptr;
  }
  // A start of 0x1008 gives 0x101B here and 0x1010 below. The gap is 4 to 19 bytes, so the word
  // fits in it.
  char* block = start + kOverhead - 1;
  block -= low_word(block) % kAlignment;
  const StartWord word = low_word(start);
  std::memcpy(block - sizeof word, &word, sizeof word);
  return block;
}

void fastFree(void* block) {
  if (!block) return;
  StartWord word = 0;
  std::memcpy(&word, static_cast<char*>(block) - sizeof word, sizeof word);
  // The unsigned difference survives a carry out of the low half: 0 - 0xFFFFFFF8 is 8.
  void* start = static_cast<char*>(block) - (low_word(block) - word);
  if (hook.free) {
    hook.free(hook.userdata, start);
  } else {
    std::free(start);
  }
}

}  // namespace ivx
