// Which frames of a scored burst are fused.
#pragma once

#include <algorithm>
#include <functional>

#include "context/context.h"

namespace velmora {

struct Selection {
  PerFrame<int> indices{};  // into the burst, in the order in which the frames are fused
  int count = 0;
  int reference_position = 0;

  bool holds(int index) const {
    return std::count(indices.begin(), indices.begin() + count, index) > 0;
  }
};

// Keeps the reference, and the frames that are nearly as sharp. Of a burst longer than `limit`, the
// reference comes first and only the sharpest others are considered.
inline Selection select_frames(const PerFrame<int>& scores, int count, int reference, int limit) {
  constexpr float kMinSharpness = 0.9f;
  constexpr int kIndexBits = 15;  // a sort key holds the frame's index below its score

  PerFrame<int> order{};
  for (int i = 0; i < count; ++i) order[i] = i;
  if (count > limit) {
    const auto rank = [&](int i) {
      return std::pair(i == reference, (scores[i] & ~kIndexBits) + i);
    };
    std::ranges::sort(order.begin(), order.begin() + count, std::greater{}, rank);
  }

  Selection kept;
  const float threshold = kMinSharpness * static_cast<float>(scores[reference]);
  for (int i = 0; i < std::min(count, limit); ++i) {
    if (order[i] == reference) {
      kept.reference_position = kept.count;
    } else if (static_cast<float>(scores[order[i]]) < threshold) {
      continue;
    }
    kept.indices[kept.count++] = order[i];
  }
  return kept;
}

}  // namespace velmora
