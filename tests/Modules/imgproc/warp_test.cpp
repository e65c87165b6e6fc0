/*
 * Recomputes affine and perspective warps pixel by pixel with plain arithmetic and compares them
 * with the library's output. The affine expectations repeat the 16.16 fixed-point steps exactly,
 * so a change in rounding shows up, while the smooth perspective picture is allowed a few grey
 * levels. Some destinations start with a known unwritten value, which exposes pixels that should
 * have been left alone.
 */
#include "kpr/imgproc/warp.h"

#include <cmath>

#include "kpr/core/matrix.h"
#include "support/host.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {
namespace {

constexpr int kInverseLinear = ivx::INTER_LINEAR | ivx::WARP_INVERSE_MAP;

TestPlane<uint8_t> random_plane(int width, int height) {
  TestPlane<uint8_t> plane(width, height, 3);
  Random random;
  fill_random(plane.plane(), random);
  return plane;
}

TEST(WarpAffine, FollowsItsFormulaInEveryBorderMode) {
  const auto source = random_plane(13, 9);
  const cv::Matx23f m(0.93f, -0.41f, -20.3f, 0.37f, 1.11f, -17.6f);
  // Adding 0.5 and truncating moves negative coefficients upwards: -0.41 * 65536 is about
  // -26869.76 and becomes -26869, not -26870.
  const auto fixed = [&](int i) { return static_cast<int>(m.val[i] * 65536 + 0.5); };
  for (int mode = ivx::BORDER_REPLICATE; mode <= ivx::BORDER_TRANSPARENT; ++mode) {
    for (const int interpolation : {ivx::INTER_NEAREST, ivx::INTER_LINEAR, ivx::INTER_AREA}) {
      TestPlane<uint8_t> result(71, 37, 2);
      ivx::Mat dst = matrix_of(result.plane());
      ivx::warpAffine(matrix_of(source.plane()), dst, m, dst.size(),
                      interpolation | ivx::WARP_INVERSE_MAP, mode, 77.9);
      EXPECT_TRUE(follows(
          result.plane(),
          [&](int x, int y) -> int {
            const int u = fixed(0) * x + fixed(1) * y + fixed(2), left = u >> 16;
            const int v = fixed(3) * x + fixed(4) * y + fixed(5), top = v >> 16;
            // The top-left sample alone decides what is outside. There the result is 77.9 cut to
            // 77, the untouched pixel, or one mapped source pixel without blending.
            if (left < 0 || left >= 13 || top < 0 || top >= 9) {
              if (mode == ivx::BORDER_CONSTANT) return 77;
              if (mode == ivx::BORDER_TRANSPARENT) return result.kUnwritten;
              return source.at(border_index(left, 13, mode), border_index(top, 9, mode));
            }
            const int fx = interpolation ? u & 65535 : 0, fy = interpolation ? v & 65535 : 0;
            // Each row is cut to a whole grey level before the rows are blended, so 10 and 11 at
            // one half give 10. A neighbour past the last column or row repeats the edge, whatever
            // the border mode.
            const auto across = [&](int row) {
              return (source.clamped(left, row) * (65536 - fx) +
                      source.clamped(left + 1, row) * fx) >>
                     16;
            };
            return (across(top) * (65536 - fy) + across(top + 1) * fy) >> 16;
          }))
          << "mode " << mode << ", interpolation " << interpolation;
      EXPECT_TRUE(result.padding_intact());
    }
  }
}

TEST(WarpAffine, InvertsTheMatrixAndWorksInPlace) {
  const auto source = random_plane(8, 8);
  const auto warped = [&](const cv::Matx23d& m, auto formula) {
    auto plane = source;
    ivx::Mat image = matrix_of(plane.plane());
    ivx::warpAffine(image, image, m, {}, ivx::INTER_LINEAR, ivx::BORDER_CONSTANT, -3);
    return follows(plane.plane(), formula);
  };
  EXPECT_TRUE(warped({1, 0, 0, 0, 1, 0}, [&](int x, int y) { return source.at(x, y); }));
  // The determinant is 1 * 4 - 2 * 2 = 0, and a matrix without an inverse is expected to show
  // source (0, 0) everywhere.
  EXPECT_TRUE(warped({1, 2, 3, 2, 4, 5}, [&](int, int) { return source.at(0, 0); }));
  // The inverse is (x, y) -> (y / 2, 4 x - 8); the rounding of -8 leaves it a hair above.
  EXPECT_TRUE(warped({0, 0.25, 2, 2, 0, 0}, [&](int x, int y) {
    // Row 4 x - 8 lies within 0 to 7 for x = 2 and 3; the other columns get the border value -3,
    // clamped to 0.
    if (x < 2 || x > 3) return 0;
    const auto across = [&](int row) {
      return (source.at(y / 2, row) + source.at((y + 1) / 2, row)) / 2;
    };
    // -8 becomes -524287 / 65536, so the next row weighs 1 / 65536. Truncation then costs one
    // level if that row is darker: 100 followed by 90 gives 99.
    return across(4 * x - 8) - (across(4 * x - 7) < across(4 * x - 8));
  }));
}

TEST(WarpAffine, FarPositionsDoNotWrapIntoTheSource) {
  const ivx::Mat source(4, 4, CV_8UC1, ivx::Scalar(9));
  ivx::Mat dst;
  // One column is 2^30 in 16.16 units, so at x = 4 a 32-bit product would wrap to 0 and show
  // source column 0 again.
  ivx::warpAffine(source, dst, cv::Matx23f(16384, 0, 0, 0, 1, 0), {9, 1}, kInverseLinear);
  EXPECT_TRUE(follows(plane_of<uint8_t>(dst), [](int x, int) { return x == 0 ? 9 : 0; }));
  ivx::warpAffine(source, dst, cv::Matx23f(1e30f, NAN, -1e30f, INFINITY, 1, 0), {999, 9},
                  kInverseLinear, ivx::BORDER_REFLECT);
  // The source is uniform, so any position reflected into it yields 9, whatever the non-finite
  // coefficients turn into.
  EXPECT_TRUE(follows(plane_of<uint8_t>(dst), [](int, int) { return 9; }));
}

TEST(WarpPerspective, ShowsASmoothImageWhereTheInverseSaysInEveryStripe) {
  const auto shade = [](Position p) {
    return 128.5 + 60 * std::sin(p.x / 9) + 60 * std::cos(p.y / 7);
  };
  const Homography map{{1.2, 0.05, -40, -0.04, 1.25, -20, 1e-4, -5e-5, 1}};
  const Homography inverse = map.inverse();
  TestPlane<uint8_t> source(400, 340), expected(400, 340);
  paint(source.plane(), [&](double x, double y) { return shade({x, y}); });
  paint(expected.plane(), [&](double x, double y) { return shade(inverse({x, y})); });

  ivx::Mat dst;
  // map is passed as it is while the expected picture uses its inverse, so the function has to
  // invert it even with WARP_INVERSE_MAP among the flags.
  ivx::warpPerspective(matrix_of(source.plane()), dst, ivx::Mat(cv::Matx33d(map.m.data())), {},
                       kInverseLinear);
  EXPECT_LE(max_difference(plane_of<uint8_t>(dst), expected.plane()), 3);
}

TEST(WarpPerspective, OnlyTheConstantBorderIsZero) {
  const auto source = random_plane(11, 6);
  const ivx::Mat src = matrix_of(source.plane());
  const ivx::Mat shift(cv::Matx33f(1, 0, 2.25f, 0, 1, -1, 0, 0, 1));
  // Column x - 2.25 rounds to x - 2, unlike the floor in warpAffine. A source value of 0 is
  // expected as 1, which keeps 0 for the constant border.
  const auto sample = [&](int x, int y) { return std::max<int>(source.clamped(x - 2, y + 1), 1); };
  ivx::Mat dst;
  ivx::warpPerspective(src, dst, shift, {}, ivx::INTER_NEAREST, ivx::BORDER_REPLICATE);
  EXPECT_TRUE(follows(plane_of<uint8_t>(dst), sample));
  ivx::warpPerspective(src, dst, shift, {}, ivx::INTER_NEAREST);
  EXPECT_TRUE(follows(plane_of<uint8_t>(dst),
                      [&](int x, int y) { return x < 2 || y == 5 ? 0 : sample(x, y); }));

  // Without an inverse, no point has a position.
  ivx::warpPerspective(src, dst, ivx::Mat(cv::Matx33f::ones()), {}, ivx::INTER_LINEAR,
                       ivx::BORDER_CONSTANT, 255.9);
  EXPECT_TRUE(follows(plane_of<uint8_t>(dst), [](int, int) { return 255; }));
}

TEST(Warps, ReportBadArgumentsAndWriteNothing) {
  Reports reports;
  const ivx::Mat grey(4, 4, CV_8UC1, ivx::Scalar(9)), words(4, 4, CV_16UC1, ivx::Scalar(9));
  const ivx::Mat far(cv::Matx33f(1, 0, 50, 0, 1, 0, 0, 0, 1)), affine = far.rowRange(0, 2);
  TestPlane<uint8_t> result(4, 4);
  ivx::Mat dst = matrix_of(result.plane()), other;

  ivx::warpAffine(grey, dst, far, {});
  EXPECT_TRUE(reports.take_one().text.ends_with("M0.rows == 2 && M0.cols == 3"));
  ivx::warpPerspective(grey, dst, affine, {});
  EXPECT_TRUE(reports.take_one().text.ends_with("M0.rows == 3 && M0.cols == 3"));
  ivx::warpAffine(grey, dst, affine, {}, ivx::INTER_LINEAR, 9);
  EXPECT_EQ(reports.take_one().code, ivx::StsBadArg);
  // This interpolation is refused silently: no report appears, and the check below shows that
  // nothing was written.
  ivx::warpAffine(grey, dst, affine, {}, 2);
  EXPECT_TRUE(reports.take().empty());
  ivx::warpAffine(ivx::Mat(), dst, affine, {4, 4}, ivx::INTER_LINEAR, ivx::BORDER_WRAP);
  EXPECT_EQ(reports.take_one().code, ivx::StsAssert);
  EXPECT_TRUE(follows(result.plane(), [&](int, int) { return result.kUnwritten; }));

  ivx::warpPerspective(words, other, far, {});
  EXPECT_EQ(reports.take_one().text, "src.type() == TYPE_8UC1 && src.cols > 0 && src.rows > 0");
  // The destination has taken the source's type although the call was reported, so it is no longer
  // a default 8-bit matrix.
  EXPECT_EQ(other.type(), CV_16UC1);
}

}  // namespace
}  // namespace velmora::test
