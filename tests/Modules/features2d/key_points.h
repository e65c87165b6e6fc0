// Comparing lists of key points.
#pragma once

#include <tuple>
#include <vector>

#include "kpr/core/types.h"

namespace velmora::test {

// Every field of every point, in a form that GoogleTest compares and prints.
inline auto fields_of(const ivx::KeyPointList& points) {
  std::vector<std::tuple<float, float, float, float, float, int, int>> fields;
  for (const cv::KeyPoint& p : points) {
    fields.emplace_back(p.pt.x, p.pt.y, p.size, p.angle, p.response, p.octave, p.class_id);
  }
  return fields;
}

}  // namespace velmora::test
