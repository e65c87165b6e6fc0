// Sorting points into a square grid of cells over the image.
#pragma once

#include <algorithm>
#include <vector>

#include "align/motion/model.h"
#include "platform/arithmetic.h"

namespace velmora {

// The grids of the block models, from coarse to fine.
inline constexpr int kCoarseSide = 3;
inline constexpr int kMiddleSide = 6;
inline constexpr int kFineSide = 12;

// Whether the block path can end on the grid.
inline bool is_final_grid(ivx::Size grid) {
  return grid.width == grid.height && (grid.width == kMiddleSide || grid.width == kFineSide);
}

class CellGrid {
 public:
  CellGrid(int side, ivx::Size cell)
      : side_(side),
        columns_per_pixel_(1.0f / std::max(cell.width, 1)),
        rows_per_pixel_(1.0f / std::max(cell.height, 1)) {}

  int size() const { return side_ * side_; }

  // The cell's index, row by row. Rounding can leave the image's last pixels beyond the grid, so a
  // point outside counts in the nearest cell.
  int cell_of(ivx::Point2f point) const {
    const ivx::Point place = place_of(point);
    return std::clamp(place.y, 0, side_ - 1) * side_ + std::clamp(place.x, 0, side_ - 1);
  }

  bool covers(ivx::Point2f point) const { return place_of(point).inside({0, 0, side_, side_}); }

  // For each cell, the pairs whose first point lies in it, in order.
  std::vector<PointPairs> group(const Points& from, const Points& to) const {
    std::vector<PointPairs> groups(size());
    for (size_t i = 0; i < from.size(); ++i) groups[cell_of(from[i])].add(from[i], to[i]);
    return groups;
  }

 private:
  ivx::Point place_of(ivx::Point2f point) const {
    return {truncate_to_int(point.x * columns_per_pixel_),
            truncate_to_int(point.y * rows_per_pixel_)};
  }

  int side_;
  float columns_per_pixel_;
  float rows_per_pixel_;
};

}  // namespace velmora
