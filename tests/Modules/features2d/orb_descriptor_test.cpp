/*
 * Checks the 7 x 7 blur, the ORB descriptors and their variant for a prepared image. Expected
 * values come from direct models: a weighted sum for the blur, and the brightest pixel of each
 * pattern tuple for the descriptor. described computes one row, and later tests compare such rows
 * at borders and in views.
 */
#include "kpr/features2d/orb_descriptor.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "kpr/features2d/orb.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

using Pattern = std::vector<cv::Point>;

ivx::ORBFeatureDetector orb_with(int wta_k, int patch_size = 31) {
  return {500, 1.2f, 1, 31, 0, wta_k, 0, patch_size};
}

Pattern pattern_of(int wta_k, int patch_size = 31) {
  Pattern pattern;
  orb_with(wta_k, patch_size).buildPartterns(pattern);
  return pattern;
}

cv::Mat described(const cv::Mat& image, cv::Point2f at, float angle, int wta_k) {
  // The row starts filled with 0x5A, so a row of zeros shows that get_orb cleared it.
  cv::Mat row(1, 32, CV_8UC1, 0x5A);
  ivx::get_orb({at, 31, angle}, image, pattern_of(wta_k).data(), row.data, 32, wta_k);
  return row;
}

TEST(OrbBlur, FollowsItsTapsAndLeavesTheBand) {
  constexpr int kTaps[] = {2, 7, 14, 18, 14, 7, 2};
  Random random;
  for (const cv::Size& size : {cv::Size(1, 1), {9, 2}, {67, 12}}) {
    const cv::Mat_<uint8_t> before = random_matrix(size + cv::Size(6, 6), random);
    const cv::Mat parent = before.clone();
    const cv::Rect inside({3, 3}, size);
    cv::Mat view = parent(inside);
    ivx::blur7x7(view);
    EXPECT_TRUE(follows(plane_of<uint8_t>(parent), [&](int x, int y) -> int {
      if (!inside.contains({x, y})) return before(y, x);
      // The taps add up to 64, so their products add up to 4096, which the shift by 12 divides
      // out; 2048 rounds to nearest. The model reads a copy, since the blur works in place and
      // must still use unfiltered neighbours.
      int sum = 2048;
      for (int k = 0; k < 49; ++k) {
        sum += kTaps[k / 7] * kTaps[k % 7] * before(y + k / 7 - 3, x + k % 7 - 3);
      }
      return sum >> 12;
    }));
  }
  Reports reports;
  cv::Mat bare(9, 9, CV_8UC1);
  ivx::blur7x7(bare);
  EXPECT_EQ(reports.take_one().code, -971);
}

TEST(OrbDescriptor, CodesTheBrightestOfEachTupleOfTheTurnedPattern) {
  Random random;
  const cv::Mat_<uint8_t> image = random_matrix({27, 27}, random, 1, 0, 3);
  for (const int wta_k : {2, 3, 4}) {
    const Pattern pattern = pattern_of(wta_k);
    // 256 bits make 256 pairs, or 128 tuples of three or four with two bits each.
    ASSERT_EQ(pattern.size(), wta_k == 3 ? 384u : 512u);
    const cv::Mat row = described(image, {13, 13}, 90, wta_k);
    const int bits = wta_k == 2 ? 1 : 2;
    for (int i = 0; i < 256 / bits; ++i) {
      std::vector<int> t;
      for (int k = i * wta_k; k < (i + 1) * wta_k; ++k) {
        // A turn by 90 degrees takes (x, y) to (-y, x): pattern point (5, 2) is read at column 11,
        // row 18.
        t.push_back(image(13 + pattern[k].x, 13 - pattern[k].y));
      }
      // The first of equals wins, but of four the second pair comes first.
      const int turn = wta_k == 4 ? 2 : 0;
      std::rotate(t.begin(), t.begin() + turn, t.end());
      // Codes are packed from the low bits up: with two bits each, code 5 starts at bit 2 of byte
      // 1.
      const int code = row.data[i * bits / 8] >> (i * bits % 8) & ((1 << bits) - 1);
      ASSERT_EQ(code, (std::ranges::max_element(t) - t.begin() + turn) % wta_k);
    }
  }
}

TEST(OrbDescriptor, IsZeroWhereItCannotBeTaken) {
  Random random;
  const cv::Mat parent = random_matrix({27, 27}, random);
  const cv::Mat view = parent({12, 12, 2, 2});
  // (1, 1) in the view is (13, 13) in the parent, which leaves 13 pixels on each side. One step to
  // a side, or a turn by 45 degrees, takes the pattern outside.
  EXPECT_TRUE(same_matrix(described(view, {1, 1}, 0, 2), described(parent, {13, 13}, 0, 2)));
  EXPECT_EQ(cv::countNonZero(described(view, {2, 1}, 0, 2)), 0);
  EXPECT_EQ(cv::countNonZero(described(view, {0, 1}, 0, 2)), 0);
  EXPECT_EQ(cv::countNonZero(described(view, {1, 1}, 45, 2)), 0);

  Reports reports;
  EXPECT_EQ(cv::countNonZero(described(view, {1, 1}, 0, 5)), 0);
  EXPECT_EQ(reports.take_one().code, -991);

  cv::Mat rows;
  // There are two flags for three points: the 0 skips the first and the third has none, so row 1
  // alone is filled.
  ivx::get_desc(view, ivx::KeyPointList(3, cv::KeyPoint(1, 1, 31, 0)), rows, pattern_of(2), 32, 2,
                std::vector<uint8_t>{0, 1});
  EXPECT_EQ(reports.take_one().line, 874);
  EXPECT_TRUE(same_matrix(rows.row(1), described(view, {1, 1}, 0, 2)));
  EXPECT_EQ(cv::countNonZero(rows), cv::countNonZero(rows.row(1)));
}

TEST(OrbDescriptor, OfAPreparedImageEqualsTheRotatedOneAtAngleZero) {
  Random random;
  const cv::Mat image = random_matrix({100, 80}, random);
  for (const auto& orb : {orb_with(2), orb_with(3, 20)}) {
    ivx::KeyPointList points;
    // With a margin of 32 in an image of 100 x 80, (32, 32) and (68, 48) are the extreme valid
    // corners. The other two miss by one pixel, which costs them their rows only when a status is
    // asked for.
    for (const cv::Point& at : {cv::Point(32, 32), {68, 48}, {31, 40}, {50, 49}}) {
      points.emplace_back(at, 31, 0);
    }
    cv::Mat expected, prepared, rows, status;
    orb.get(image, ivx::noArr(), points, expected, true);
    std::vector<int> offsets;
    orb.prepare(image, prepared, offsets);
    EXPECT_EQ(prepared.size(), cv::Size(164, 144));
    orb.getDesc(prepared, offsets, points, rows);
    EXPECT_TRUE(same_matrix(rows, expected));

    orb.getDesc(prepared, offsets, points, rows, status);
    expected.rowRange(2, 4) = 0;
    EXPECT_TRUE(same_matrix(rows, expected));
    EXPECT_TRUE(same_matrix(status, (cv::Mat_<uint8_t>(1, 4) << 1, 1, 0, 0)));

    // One offset out of range is enough to zero every row.
    offsets.back() = INT_MAX;
    orb.getDesc(prepared, offsets, points, rows);
    EXPECT_EQ(cv::countNonZero(rows), 0);

    Reports reports;
    orb.getDesc(prepared, offsets, points, ivx::noArr());
    EXPECT_EQ(reports.take_one().line, 1493);
    offsets.pop_back();
    orb.getDesc(prepared, offsets, points, rows);
    EXPECT_EQ(reports.take_one().code, -971);
  }
}

}  // namespace
}  // namespace velmora::test
