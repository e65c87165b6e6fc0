// Where the vision library's buffers and matrices come from: the system heap, or the host's hook.
#pragma once

#include <cstddef>

#include <velmora/types.h>

namespace ivx {

// Both must be safe to call from several threads at once.
using AllocFunc = void* (*)(void* userdata, size_t size);
using FreeFunc = int (*)(void* userdata, void* block);

// Installs the process's hook while no block is alive; all null means the system heap. Half a pair
// is reported and changes nothing.
VELMORA_API void setMemoryManager(AllocFunc alloc_func, FreeFunc free_func, void* userdata);

// A block aligned to 16 bytes, which takes size + 20; null after a report.
VELMORA_API void* fastMalloc(size_t size);
VELMORA_API void fastFree(void* block);

}  // namespace ivx
