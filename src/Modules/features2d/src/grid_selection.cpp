/*
 * Thins a list of corners so that they spread over a grid of cells instead of crowding where
 * responses are highest. The list is sorted first and the cells keep that order, so a point's
 * index within its cell is its rank there. The leaders of a cell are selected outright, and the
 * others compete across cells for the remainder. The result can hold more points than the total
 * asked for.
 */
#include <algorithm>
#include <cstdint>
#include <map>

#include "kpr/core/check.h"
#include "kpr/features2d/harris_score.h"
#include "kpr/features2d/keypoint_filter.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::keypoint_region_select(ivx::KeyPointList&, ivx::Mat&, int, int, int)",
    "src/Modules/features2d/src/keypoint", 1};

constexpr int kMinQuota = 3;
constexpr double kFloorRatio = 0.4;

// Cells are a multiple of 4 long, possibly 0, and the last one reaches the edge.
int cell_of(float position, int length, int grid) {
  // A length of 100 in 8 parts gives cells of 12. Position 99 would then fall in cell 8, which is
  // cut to 7.
  const int cell_length = round_down(length / grid, 4);
  return cell_length > 0 ? std::min(static_cast<int>(position) / cell_length, grid - 1) : grid - 1;
}

// The members of the cells that have any, by row and column, each in the order of the list.
auto cells_of(const KeyPointList& keypoints, const Mat& image, int grid) {
  std::map<std::pair<int, int>, KeyPointList> cells;
  for (const KeyPoint& point : keypoints) {
    if (!point.pt.inside(Rect_<float>(0, 0, image.cols, image.rows))) continue;
    const int row = cell_of(point.pt.y, image.rows, grid);
    const int column = cell_of(point.pt.x, image.cols, grid);
    cells[{row, column}].push_back(point);
  }
  return cells;
}

// The least response that counts for a cell, from the sorted list.
float response_floor(const KeyPointList& sorted, int total) {
  if (total <= 0 || std::ssize(sorted) < total) return sorted.back().response;
  return static_cast<float>(kFloorRatio * sorted[total - 1].response);
}

void select_by_cells(KeyPointList& keypoints, const Mat& image, int grid, int total, bool harris) {
  const float cell_count = static_cast<float>(grid) * grid;
  // A total of 500 on an 8 by 8 grid gives 1000 / 192, so 5. A total of 100 gives 1, which is
  // raised to 3.
  const int64_t quota = std::max(kMinQuota, round_to_int(2.0f * total / (3 * cell_count)));
  KeyPointsFilter::retainBest(keypoints, /*n=*/-1, /*sortAll=*/true);
  const float floor = response_floor(keypoints, total);

  KeyPointList selected, rest, overflow;
  for (const auto& [cell, members] : cells_of(keypoints, image, grid)) {
    for (int i = 0; i < std::ssize(members); ++i) {
      // With a quota of 5, ranks 0 to 4 are selected, 5 to 9 go to rest and later ones to
      // overflow. A leader below the floor moves to rest and can still get in.
      const bool is_selected = i < quota && (!harris || members[i].response >= floor);
      (is_selected ? selected : i < 2 * quota ? rest : overflow).push_back(members[i]);
    }
  }

  // With 500 wanted and 480 selected, 20 are lacking, but a fifth of the total, 100, is the least.
  const int remainder =
      saturate<int>(std::max<int64_t>(int64_t{total} - std::ssize(selected), total / 5));
  if (harris && !overflow.empty()) {
    KeyPointsFilter::retainBest(overflow, saturate<int>(2 * int64_t{remainder}));
    calHarrisScore(image, overflow, kHarrisBlockSize, kHarrisK);
  }
  KeyPointsFilter::retainBest(overflow, remainder);
  rest.insert(rest.end(), overflow.begin(), overflow.end());
  KeyPointsFilter::retainBest(rest, remainder);
  selected.insert(selected.end(), rest.begin(), rest.end());
  keypoints = std::move(selected);
}

}  // namespace

void keypoint_region_select(KeyPointList& keypoints, const Mat& image, int grid, int total,
                            int scoreType) {
  // The floor reads the last element and the cells divide by grid, so both conditions must hold
  // first.
  if (keypoints.empty() || !check(grid > 0, "grid > 0", kSite)) return;
  reporting_exceptions(kSite,
                       [&] { select_by_cells(keypoints, image, grid, total, scoreType == 0); });
}

}  // namespace ivx
