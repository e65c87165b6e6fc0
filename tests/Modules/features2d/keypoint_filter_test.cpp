/*
 * Drives the key point filters with small hand-made lists and checks which points survive, and in
 * what order. survivors builds the list, runs one filter on it and reads the places back, so an
 * expectation is just a list of indices. Suppression is also compared with survivors_of_a_scan, a
 * plain quadratic model, on random points with many ties.
 */
#include "kpr/features2d/keypoint_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

using Filter = ivx::KeyPointsFilter;
using Ids = std::vector<int>;
using Points = std::vector<cv::Point3f>;  // x, y, and the value of both response and size

// The places in `points` of what the filter leaves, in its order.
template <class Function, class... Arguments>
Ids survivors(const Points& points, Function filter, const Arguments&... arguments) {
  ivx::KeyPointList list;
  // The size is read before the point is added, so class_id becomes the point's index in `points`.
  for (const cv::Point3f& p : points) list.emplace_back(p.x, p.y, p.z, -1, p.z, 0, list.size());
  filter(list, arguments...);
  Ids ids;
  for (const cv::KeyPoint& point : list) ids.push_back(point.class_id);
  return ids;
}

TEST(KeyPointsFilter, RemovesByRoundedPositionAndBySize) {
  const Points points{{90.4, 20, 2}, {90.5, 20, 3}, {9.5, 30, NAN}, {20, 9.4, 1}, {1e30, -1, 2}};
  const cv::Size size(100, 40);
  // Both limits are inclusive and apply to rounded positions: 90.4 becomes 90 and stays, 90.5
  // becomes 91 and goes, 9.5 becomes 10 and stays.
  EXPECT_EQ(survivors(points, Filter::removeByImageBorder, size, 10), (Ids{0, 2}));
  EXPECT_EQ(survivors(points, Filter::removeByImageBorder, size, 20), Ids{});
  EXPECT_EQ(survivors(points, Filter::removeByImageBorder, size, 0).size(), 5u);

  cv::Mat mask(size, CV_8UC1, 1);
  mask.col(90) = 0;
  EXPECT_EQ(survivors(points, Filter::removeByPixelsMask, mask), (Ids{1, 2, 3}));
  EXPECT_EQ(survivors(points, Filter::removeByPixelsMask, cv::Mat()).size(), 5u);

  Reports reports;
  // A size of NaN passes both pairs of bounds. The three reports come from these two calls
  // together.
  EXPECT_EQ(survivors(points, Filter::removeByKeypointSize, 2, 2), (Ids{0, 2, 4}));
  EXPECT_EQ(survivors(points, Filter::removeByKeypointSize, -1, -2), Ids{2});
  EXPECT_EQ(reports.take().size(), 3u);
}

TEST(KeyPointsFilter, RetainsExactlyTheBestInAStableOrder) {
  const Points points{{0, 0, 8}, {0, 0, NAN}, {0, 0, 8}, {0, 0, 9}, {0, 0, 8}};
  // NaN ranks last and ties keep their order. With nothing to cut, the list is left unsorted
  // unless the last argument is true.
  EXPECT_EQ(survivors(points, Filter::retainBest, 3, false), (Ids{3, 0, 2}));
  EXPECT_EQ(survivors(points, Filter::retainBest, 5, false), (Ids{0, 1, 2, 3, 4}));
  EXPECT_EQ(survivors(points, Filter::retainBest, -1, true), (Ids{3, 0, 2, 4, 1}));
  EXPECT_EQ(survivors(points, Filter::retainBest, 0, false), Ids{});
}

TEST(Suppression, KeepsWhatNoNeighbourOutdoes) {
  // Window 31 reaches 15 pixels each way, so a gap of 15 competes and one of 16 does not. 9.2 and
  // 9.7 count as a tie, which the first in raster order wins. Of three 8s in a row, the first
  // removes the second, which can then no longer remove the third.
  const struct {
    Points points;
    Ids kept;
  } kCases[] = {
      {{{10, 10, 5}, {25, 10, 6}, {41, 10, 1}}, {1, 2}},
      {{{10, 10, 6}, {10, 25, 5}, {10, 41, 1}}, {0, 2}},
      {{{10, 10, 9.2}, {12, 12, 9.7}}, {0}},
      // One that has lost still outdoes others, but no longer wins ties.
      {{{0, 0, 9}, {10, 0, 8}, {20, 0, 7}}, {0}},
      {{{0, 0, 8}, {10, 0, 8}, {20, 0, 8}}, {0, 2}},
      // In the order of response, as after a cut.
      {{{50, 40, 9}, {20, 5, 8}, {2, 5, 7}, {45, 42, 6}, {1, 6, 5}}, {0, 1, 2}},
      {{{5, -7, 1}, {1e30, 5, 1}, {5, 50, 1}}, {0, 1, 2}},
  };
  for (const auto& [points, kept] : kCases) {
    EXPECT_EQ(survivors(points, ivx::local_non_maximal_suppression, cv::Mat(50, 60, CV_8UC1), 31),
              kept);
  }
}

// Each point that has not lost goes through `raster`, the points' places in raster order.
Ids survivors_of_a_scan(const Points& points, const Ids& raster, int radius) {
  Ids kept;
  std::vector<bool> lost(points.size());
  for (int j = 0; j < std::ssize(points); ++j) {
    for (const int l : raster) {
      const cv::Point3f gap = points[l] - points[j];
      if (lost[j] || l == j || std::abs(gap.x) > radius || std::abs(gap.y) > radius) continue;
      // A stronger neighbour removes j, even one that has itself lost; otherwise j removes the
      // neighbour, ties included.
      lost[gap.z > 0 ? j : l] = true;
    }
    if (!lost[j]) kept.push_back(j);
  }
  return kept;
}

TEST(Suppression, BreaksTiesAsAScanInRasterOrderDoes) {
  Random random;
  Points points;
  for (int i = 0; i < 100 * 100; i += random.between(0, 40)) {
    points.emplace_back(i % 100 - 20, i / 100, random.between(1, 3));
  }
  for (const bool shuffled : {false, true}) {
    for (int i = 1; shuffled && i < std::ssize(points); ++i) {
      std::swap(points[i], points[random.between(0, i)]);
    }
    Ids raster(points.size());
    std::iota(raster.begin(), raster.end(), 0);
    // x runs from -20 to 79, so rows do not overlap in this key, and points at one position keep
    // their list order.
    std::ranges::stable_sort(raster, {}, [&](int i) { return 100 * points[i].y + points[i].x; });
    for (const auto& [width, window] : {std::pair{1, 11}, {60, 11}, {80, 31}, {80, 1}}) {
      EXPECT_EQ(survivors(points, ivx::local_non_maximal_suppression, cv::Mat(100, width, CV_8UC1),
                          window),
                survivors_of_a_scan(points, raster, window / 2))
          << "width " << width << ", window " << window << ", shuffled " << shuffled;
    }
  }
}

TEST(GridSelection, ServesEveryCellBeforeTheStrongestOfTheRest) {
  // Cells of 12 x 12, the last ones wider, with a quota of 3.
  const cv::Mat image(30, 30, CV_8UC1, cv::Scalar(0));
  Points points;
  for (int i = 0; i < 8; ++i) points.emplace_back(29 - i, 12, 100 - i);
  // Points 8 and 9 lie on either side of the cell edge at 12. The last two lie outside the image,
  // so a valid grid does not select them despite their high response.
  points.insert(points.end(), {{12, 11, 50}, {11, 11, 1}, {30, 5, 999}, {NAN, 5, 999}});
  const auto select = [&](int grid, int total, int score_type) {
    return survivors(points, ivx::keypoint_region_select, image, grid, total, score_type);
  };
  EXPECT_EQ(select(2, 9, 1), (Ids{9, 8, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(select(2, 5, 1), (Ids{9, 8, 0, 1, 2, 3}));
  // Point 9 is below the floor, yet beats the overflow, whose Harris score is 0 here.
  EXPECT_EQ(select(2, 8, 0), (Ids{8, 0, 1, 2, 3, 4, 5, 9}));
  EXPECT_EQ(select(2, 13, 0), (Ids{9, 8, 0, 1, 2, 3, 4, 5, 6, 7}));

  // The quota is served even when the total is 0: one point each from two cells and three from the
  // crowded one.
  EXPECT_EQ(select(2, 0, 0), (Ids{9, 8, 0, 1, 2}));
  EXPECT_EQ(select(8, 4, 1), (Ids{0, 1, 2, 3}));  // cells of 0 pixels, but for the last
  Reports reports;
  EXPECT_EQ(select(0, 4, 1).size(), points.size());
  EXPECT_EQ(reports.take_one().code, -971);
}

}  // namespace
}  // namespace velmora::test
