/*
 * Checks derivative pairs, stored as dx and dy side by side for each channel, at several sizes and
 * depths. The 3x3 filter is compared with OpenCV's, the 5x5 filter with a scalar model written
 * here, sobel5x5_at. The two differ at the edge of a view: the first must ignore the parent's
 * pixels, the second must read them. The last test shows that refused requests leave the output
 * untouched.
 */
#include "kpr/imgproc/deriv.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

const cv::Size kSizes[] = {{1, 1}, {1, 5}, {2, 2}, {37, 1}, {67, 6}};

TEST(Sobel3x3, EqualsOpenCVsAtEveryDepth) {
  Random random;
  for (const cv::Size size : kSizes) {
    for (const int channels : {1, 3}) {
      const cv::Mat source = random_matrix(size + cv::Size(2, 2), random, channels)({{1, 1}, size});
      cv::Mat slopes[2], bytes, shorts, floats;
      // Cloning cuts the view off from its parent, since OpenCV would otherwise read the real
      // pixels around it. The expected slopes therefore use the border rule at the view's own
      // edge.
      cv::Sobel(source.clone(), slopes[0], CV_16S, 1, 0);
      cv::Sobel(source.clone(), slopes[1], CV_16S, 0, 1);
      // An even x is a dx and an odd x a dy; x / 2 counts the source's interleaved channels.
      const auto expected = [&](int x, int y) { return slopes[x % 2].ptr<int16_t>(y)[x / 2]; };
      ivx::Sobel3x3(source, bytes, CV_8S);
      ivx::Sobel3x3(source, shorts, CV_16S);
      ivx::Sobel3x3(source, floats, CV_32F);
      ASSERT_EQ(shorts.type(), CV_16SC(2 * channels));
      ASSERT_TRUE(bytes.size() == size && shorts.size() == size && floats.size() == size);
      EXPECT_TRUE(follows(plane_of<int16_t>(shorts), expected));
      EXPECT_TRUE(follows(plane_of<float>(floats), expected));
      EXPECT_TRUE(follows(plane_of<int8_t>(bytes), [&](int x, int y) {
        // Bytes hold a quarter of the slope, saturated: 1020 >> 2 is 255 and becomes 127.
        return std::clamp(expected(x, y) >> 2, -128, 127);
      }));
    }
  }
}

// dx (axis 0) or dy of one channel at a pixel.
int sobel5x5_at(const cv::Mat& image, cv::Point at, int channel, int axis, int border) {
  // Both kernels shift partial sums, so the rounding depends on the order of passes: either axis
  // runs down the columns first and then across. A flat 100 smooths to 100 + 100 + 600 + 50 = 850,
  // and a ramp of 4 per pixel has a slope of 16 + 4 = 20.
  const auto smooth = [](auto v) { return v(-2) + v(2) + 6 * v(0) + ((v(-1) + v(1)) >> 2); };
  const auto slope = [](auto v) { return v(2) - v(-2) + ((v(1) - v(-1)) >> 1); };
  const auto column = [&](int dx) {
    return [&, dx](int dy) -> int {
      // The border rule works on the parent's coordinates, so it takes effect only outside the
      // parent.
      return image.ptr(border_index(at.y + dy, image.rows, border),
                       border_index(at.x + dx, image.cols, border))[channel];
    };
  };
  return axis == 0 ? slope([&](int dx) { return smooth(column(dx)); })
                   : smooth([&](int dx) { return slope(column(dx)); });
}

TEST(Sobel5x5, FollowsItsKernelsIntoTheParentAndBeyond) {
  Random random;
  for (const cv::Size size : kSizes) {
    for (const int border : {0, 2, 3, 4}) {
      const int cn = random.between(1, 3);
      // The kernel reaches two pixels out, so margins of 0 to 3 cover both neighbours taken from
      // the parent and those made up by the border rule.
      const cv::Point corner(random.between(0, 3), random.between(0, 3));
      const cv::Size beyond(random.between(0, 3), random.between(0, 3));
      const cv::Mat parent = random_matrix(size + cv::Size(corner) + beyond, random, cn);
      cv::Mat pairs;
      ivx::Sobel5x5(parent({corner, size}), pairs, CV_16S, border);
      ASSERT_EQ(pairs.size(), size);
      EXPECT_TRUE(follows(plane_of<int16_t>(pairs), [&](int x, int y) {
        return sobel5x5_at(parent, corner + cv::Point(x / 2 / cn, y), x / 2 % cn, x % 2, border);
      }));
    }
  }
}

TEST(Sobel, RequestsWithoutAKernelOrABorderWriteNothing) {
  const cv::Mat source(3, 3, CV_8U, 1);
  cv::Mat pairs(3, 3, CV_16SC2, cv::Scalar::all(7));
  Reports reports;
  ivx::Sobel3x3(source, pairs, CV_32S);
  EXPECT_TRUE(reported(reports, -971, 269, "func != 0"));
  ivx::Sobel5x5(cv::Mat(3, 3, CV_16U), pairs, CV_16S);
  EXPECT_TRUE(reported(reports, -971, 341, "!colFilter.empty() && !rowFilter.empty()"));
  ivx::Sobel5x5(source, pairs, CV_16S, ivx::BORDER_CONSTANT);
  EXPECT_EQ(reports.take_one().text,
            "rowBorderType != BORDER_CONSTANT && columnBorderType != BORDER_CONSTANT");
  ivx::Sobel5x5(source, pairs, CV_16S, ivx::BORDER_TRANSPARENT);
  EXPECT_EQ(reports.take_one().code, -996);
  // Pairs would need 600 channels, more than the 512 an OpenCV matrix can have.
  ivx::Sobel3x3(cv::Mat(3, 3, CV_8UC(300)), pairs, CV_16S);
  EXPECT_EQ(reports.take_one().code, -971);
  // Nine pairs of sevens add up to 63 per channel, so none of the five requests wrote anything.
  EXPECT_EQ(cv::sum(pairs), cv::Scalar(63, 63));
}

}  // namespace
}  // namespace velmora::test
