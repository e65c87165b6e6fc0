// Lists of points, as the key-point matching hands them to the fits.
#pragma once

#include <vector>

#include "kpr/core/types.h"

namespace velmora {

using Points = std::vector<ivx::Point2f>;

struct PointPairs {
  Points from;
  Points to;

  int size() const { return static_cast<int>(from.size()); }

  void add(ivx::Point2f source, ivx::Point2f destination) {
    from.push_back(source);
    to.push_back(destination);
  }
};

}  // namespace velmora
