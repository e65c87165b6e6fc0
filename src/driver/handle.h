// From the host's opaque handle to the context behind it.
#pragma once

#include <cstring>
#include <utility>

#include "context/context.h"

namespace velmora {

// Null for what is not a live handle. Only the first word is read, at any alignment.
inline Context* context_of(void* handle) {
  int32_t magic = 0;
  if (handle) std::memcpy(&magic, handle, sizeof magic);
  return magic == kContextMagic ? static_cast<Context*>(handle) : nullptr;
}

inline void release_secondary_memory(Context& context) {
  MMemMgrDestroy(std::exchange(context.secondary_memory, nullptr));
}

}  // namespace velmora
