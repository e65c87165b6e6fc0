// Result codes, and the one place where an exception becomes one.
#pragma once

#include <velmora/types.h>

namespace velmora {

inline constexpr int kOk = VELMORA_OK;
inline constexpr int kSystemError = VELMORA_SYSTEM_ERROR;
inline constexpr int kInvalidArgument = VELMORA_INVALID_ARGUMENT;
inline constexpr int kUnsupported = VELMORA_UNSUPPORTED;
inline constexpr int kOutOfMemory = VELMORA_OUT_OF_MEMORY;
inline constexpr int kEventFailed = VELMORA_EVENT_FAILED;
inline constexpr int kCancelled = VELMORA_CANCELLED;

// Returns body(). Arguments are checked before they reach OpenCV or a container, so what those can
// still throw means that memory ran out.
template <class Body>
[[nodiscard]] int guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace velmora
