// How many workers share the frames of a burst.
#pragma once

#include <cstdint>

#include <velmora/enhancement.h>

// By the number of frames that there are to work on.
extern VELMORA_API const int32_t ThreadsMap[VKT_MAX_FRAMES + 1];

namespace velmora {

inline constexpr int kMaxFrameWorkers = 4;

}  // namespace velmora
