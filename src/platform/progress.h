// Polling the host's callback.
#pragma once

#include <velmora/types.h>

namespace velmora {

using Progress = _tag_PROCESSCB;

// Asks the host whether to stop. Without a record or a callback, the work goes on.
[[nodiscard]] inline bool cancelled(const Progress* progress) {
  return progress && progress->callback && progress->callback(0, 0, progress->user_data) != 0;
}

}  // namespace velmora
