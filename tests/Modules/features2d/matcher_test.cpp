/*
 * Checks the matcher of binary descriptors that carry their position in the last eight bytes.
 * row_of builds such rows, and the tests go from the gated distance of two rows, through matching
 * with and without a cross check, to pairing the ORB points of two views of one scene whose motion
 * is known.
 */
#include "kpr/features2d/matcher.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "kpr/features2d/orb.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

cv::Mat row_of(const cv::Mat& descriptor, cv::Point position) {
  cv::Mat row;
  // hconcat copies the bytes, so the row does not refer to the local position after the return.
  cv::hconcat(descriptor, cv::Mat(1, 8, CV_8UC1, &position), row);
  return row;
}

TEST(GatedHamming, CountsDescriptorBitsAndPenalisesDistanceOnce) {
  // Up to 100 pixels along each axis cost nothing: 4 to 104 is free, 4 to 105 adds 1000. The last
  // case is too far off on both axes but pays once, and its differences do not fit in an int.
  const struct {
    cv::Point other;
    int penalty;
  } kCases[] = {{{104, -105}, 0}, {{105, -5}, 1000}, {{4, -106}, 1000}, {{INT_MIN, INT_MAX}, 1000}};
  Random random;
  for (const int length : {3, 16, 32, 40}) {
    const cv::Mat a = random_matrix({length, 1}, random), b = random_matrix({length, 1}, random);
    for (const auto& [other, penalty] : kCases) {
      EXPECT_EQ(ivx::normHamming_cor(row_of(a, {4, -5}).data, row_of(b, other).data, length + 8),
                cv::norm(a, b, cv::NORM_HAMMING) + penalty);
    }
  }
}

// Rows of one byte of descriptor, at one position.
cv::Mat rows_of(std::initializer_list<int> descriptors) {
  cv::Mat rows;
  for (const int bits : descriptors) rows.push_back(row_of(cv::Mat(1, 1, CV_8UC1, bits), {}));
  return rows;
}

TEST(Matcher, CrossChecksFromTheTrainSide) {
  using Matches = std::vector<std::array<int, 3>>;
  const cv::Mat query = rows_of({0x00, 0xFF, 0x00}), train = rows_of({0x07, 0xFE, 0x01, 0x02});
  const auto match = [&](const cv::Mat& rows, bool cross_check, int norm = ivx::NORM_HAMMING_COR) {
    std::vector<ivx::DescMatch> matches(1);
    ivx::BFMatcher(norm, cross_check).match(rows, train, matches);
    Matches fields;
    for (const auto& m : matches) fields.push_back({m.queryIdx, m.trainIdx, int(m.distance)});
    return fields;
  };
  // Each train row picks its nearest query, the first of equals: 0, 1, 0, 0. Query 0 then takes
  // the nearest of its rows, 2 before 3 at distance 1, and query 2 is left with none because query
  // 0 won every tie.
  EXPECT_EQ(match(query, true), (Matches{{0, 2, 1}, {1, 1, 1}}));
  EXPECT_EQ(match(query, false), (Matches{{0, 2, 1}, {1, 1, 1}, {2, 2, 1}}));
  EXPECT_EQ(match({}, true), Matches{});

  cv::Mat distances;
  ivx::batchDistance(query.row(0), train, distances, 16, (cv::Mat_<uint8_t>(1, 4) << 1, 9, 0, 1));
  EXPECT_TRUE(same_matrix(distances, (cv::Mat_<int>(1, 4) << 3, 7, INT_MAX, 1)));

  Reports reports;
  EXPECT_EQ(match(query.colRange(0, 8), true), Matches{});
  EXPECT_EQ(match(query, true, cv::NORM_L2), Matches{});
  EXPECT_EQ(reports.take().size(), 2u);
}

TEST(Matcher, FindsAScenesPointsAgainAfterATurnAndAShift) {
  const Homography motion = Homography::shake(13.4, -8.7, 12, {240, 180});
  ivx::KeyPointList points[2];
  cv::Mat rows[2];
  for (int i = 0; i < 2; ++i) {
    cv::Mat descriptors;
    ivx::ORBFeatureDetector(300, 1.2f, 1, 31, 0, 2, 0, 31)
        .get(scene_matrix({480, 360}, i ? motion.inverse() : Homography()), ivx::noArr(), points[i],
             descriptors);
    for (int k = 0; k < descriptors.rows; ++k) {
      rows[i].push_back(row_of(descriptors.row(k), points[i][k].pt));
    }
  }
  std::vector<ivx::DescMatch> matches;
  ivx::BFMatcher(ivx::NORM_HAMMING_COR, true).match(rows[0], rows[1], matches);

  int close = 0, right = 0;
  for (const ivx::DescMatch& match : matches) {
    // The limit also drops pairs that carry the penalty of 1000.
    if (match.distance > 40) continue;
    const cv::Point2f from = points[0][match.queryIdx].pt, to = points[1][match.trainIdx].pt;
    const Position expected = motion({from.x, from.y});
    ++close;
    right += std::hypot(to.x - expected.x, to.y - expected.y) < 3;
  }
  // The plain tiles' corners look alike, so some of them pair up wrongly.
  EXPECT_GE(right, 50);
  // At least two thirds of the close matches must be right.
  EXPECT_GE(3 * right, 2 * close);
}

}  // namespace
}  // namespace velmora::test
