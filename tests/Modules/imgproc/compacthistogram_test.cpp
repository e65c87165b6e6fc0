/*
 * Pins the 2048-bin colour histogram from counting to comparison. Tests write bins as a sparse
 * map: histogram_of turns one into a matrix and filled_bins turns a result back, so an expectation
 * names just the non-zero bins. Small images with known bins go through counting, smoothing,
 * normalising to a total of 32768, comparison, back projection and kernel weighting. The last test
 * covers requests that are reported or logged.
 */
#include "kpr/imgproc/compacthistogram.h"

#include <map>

#include <gtest/gtest.h>

#include "kpr/core/log.h"
#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

using Bins = std::map<int, int>;

Bins filled_bins(const cv::Mat& hist) {
  Bins bins;
  for (int i = 0; i < hist.cols; ++i) {
    // Zero bins are skipped, so an untouched bin and one written as zero look the same to the
    // tests.
    if (hist.at<int>(i) != 0) bins[i] = hist.at<int>(i);
  }
  return bins;
}

cv::Mat histogram_of(const Bins& bins) {
  cv::Mat hist = cv::Mat::zeros(1, 2048, CV_32S);
  for (const auto& [bin, count] : bins) hist.at<int>(bin) = count;
  return hist;
}

TEST(CompactHistogram, CountsMaskedPixelsThenSmoothsThenNormalises) {
  const cv::Mat_<cv::Vec3b> parent({2, 3}, {{255, 255, 255},
                                            {16, 32, 16},
                                            {9, 9, 9},  //
                                            {31, 63, 15},
                                            {31, 63, 31},
                                            {9, 9, 9}});
  // The view leaves out the parent's third column, whose (9, 9, 9) pixels would land in bin 0 if
  // the row stride were ignored. A mask value counts by being non-zero, so 1, 200 and 7 admit
  // their pixels equally.
  const cv::Mat image = parent.colRange(0, 2), mask = cv::Mat_<uint8_t>({2, 2}, {1, 0, 200, 7});
  cv::Mat hist;
  ivx::calcCompactHist(image, hist, {}, false, false);
  // A bin is 128 * (c0 >> 4) + 16 * (c1 >> 5) + (c2 >> 4). Pixel (31, 63, 15) gives 128 + 16 + 0 =
  // 144, and (16, 32, 16) gives 145.
  EXPECT_EQ(filled_bins(hist), (Bins{{144, 1}, {145, 2}, {2047, 1}}));
  ivx::calcCompactHist(image, hist, mask, false, true);
  // The mask drops (16, 32, 16), which leaves three counts of one, and 32768 / 3 rounds to 10923.
  EXPECT_EQ(filled_bins(hist), (Bins{{144, 10923}, {145, 10923}, {2047, 10923}}));
  // Smoothing drops counts as small as these, and nothing is left to normalise.
  ivx::calcCompactHist(image, hist, mask, true, true);
  EXPECT_EQ(filled_bins(hist), Bins{});
}

TEST(CompactHistogram, SmoothsEachAxisWithThirdsAtItsEnds) {
  cv::Mat hist = histogram_of({{0, 1000}, {2047, -1000}});
  ivx::smoothCompactHistogram(hist);
  // An end bin keeps two thirds of itself on each axis, and its neighbour takes a quarter: 1000 *
  // 8/27 = 296 stays in bin 0, about 1000 * 4/9 * 1/4 = 111 goes one step along an axis, and 1000
  // / 64 = 15.6 reaches bin 145. The steps are 1, 16 and 128. The negative corner shows the
  // rounding going down: 15.6 becomes 15, but -15.6 becomes -16.
  const Bins expected = {{0, 296},     {1, 110},     {16, 110},    {17, 41},
                         {128, 111},   {129, 41},    {144, 41},    {145, 15},
                         {2047, -296}, {2046, -110}, {2031, -111}, {2030, -42},
                         {1919, -111}, {1918, -42},  {1903, -42},  {1902, -16}};
  EXPECT_EQ(filled_bins(hist), expected);
}

TEST(CompactHistogram, ComparesByTheRootsOfTheProducts) {
  // Two counts of INT_MAX add up to more than 32 bits can hold with a sign, so the normalising sum
  // has to be wider. Each bin ends at 16384.
  cv::Mat both = histogram_of({{3, INT_MAX}, {2047, INT_MAX}});
  ivx::normalizeCompactHistogram(both);
  for (const auto compare : {ivx::compareCompactHist, ivx::compareKernelHistogram}) {
    EXPECT_EQ(compare(both, both), 1);
    // The root of 16384 * 32768 is 23170.5, cut to 23170 before the division by 32768.
    EXPECT_EQ(compare(both, histogram_of({{2047, 32768}})), 23170 / 32768.0);
    EXPECT_EQ(compare(both, histogram_of({{4, 32768}})), 0);
  }
}

TEST(BackProjection, FillsWholeBlocksWithTheForegroundsShare) {
  cv::Mat image(3, 5, CV_8UC3, cv::Scalar::all(0));
  image.at<cv::Vec3b>(1, 1) = {0, 0, 16};
  image({2, 0, 2, 2}) = cv::Scalar::all(99);  // in neither histogram
  // The larger count makes 3 * 12000000 * 255 overflow 32 bits, yet the share must come out the
  // same.
  for (const int count : {1, 12000000}) {
    cv::Mat result(3, 5, CV_8U, 1);
    ivx::calcBackProjectFB(histogram_of({{0, count}}), histogram_of({{1, count}}), image, result);
    // Three pixels of the first 2x2 block fall in the foreground's bin 0 and one in the
    // background's bin 1, so the block gets 255 * 3/4 = 191. The last row and column fill no whole
    // block and become 0, although the result started as 1.
    EXPECT_TRUE(
        follows(plane_of<uint8_t>(result), [](int x, int y) { return x < 2 && y < 2 ? 191 : 0; }));
  }
}

TEST(KernelWeights, AreAnEpanechnikovProfileOfAnyShape) {
  cv::Mat weights;
  ivx::calcKernelWeights(2, 2, weights);
  // The values fit 4ab - (2dx)² - (2dy)², cut off at zero, where a and b are the two half sides
  // and dx, dy the distances from the centre. For 2 and 2 that is 16 - 2 = 14, 16 - 10 = 6, and 16
  // - 18 becomes 0; for 1 and 3 it is 12 - 2 = 10 and 12 - 10 = 2.
  EXPECT_TRUE(same_matrix(
      weights, cv::Mat_<int>({4, 4}, {0, 6, 6, 0, 6, 14, 14, 6, 6, 14, 14, 6, 0, 6, 6, 0})));
  ivx::calcKernelWeights(1, 3, weights);
  EXPECT_TRUE(
      same_matrix(weights, cv::Mat_<int>({2, 6}, {0, 2, 10, 10, 2, 0, 0, 2, 10, 10, 2, 0})));
}

TEST(KernelHistogram, AClippedPatchKeepsTheWeightsOfItsPixels) {
  cv::Mat image(4, 4, CV_8UC3, cv::Scalar::all(0)), weights, hist;
  image.col(0) = cv::Scalar::all(255);
  ivx::calcKernelWeights(2, 2, weights);
  for (const cv::Mat& given : {weights, cv::Mat()}) {
    // Only the patch's columns 2 and 3 lie in the image. Column 2 covers the white pixels with 6 +
    // 14 + 14 + 6 = 40, column 3 the black ones with 12. An empty matrix must give the same result
    // as the precomputed weights.
    ivx::calcKernelHistogram(image, {-2, 0, 4, 4}, hist, given, false);
    EXPECT_EQ(filled_bins(hist), (Bins{{0, 7562}, {2047, 25206}}));  // 12 and 40 of 52
  }
  ivx::calcKernelHistogram(image, {-2, 0, 4, 4}, hist, cv::Mat(4, 4, CV_32S, 1000), true);
  // Each of the two opposite corner bins spreads over eight bins, and equal weights leave both
  // corners equal.
  EXPECT_EQ(filled_bins(hist).size(), 16u);
  EXPECT_EQ(hist.at<int>(0), hist.at<int>(2047));

  // The weights of a patch this large add up to about 2.4 billion, more than INT_MAX.
  ivx::calcKernelHistogram(cv::Mat::zeros(280, 280, CV_8UC3), {0, 0, 280, 280}, hist, {}, false);
  EXPECT_EQ(filled_bins(hist), (Bins{{0, 32768}}));
}

TEST(KernelHistogram, ReportsAnOblongPatchAndLogsOneOutside) {
  const cv::Mat image = cv::Mat::zeros(8, 8, CV_8UC3);
  cv::Mat hist;
  Reports reports;
  ivx::calcKernelHistogram(image, {0, 0, 6, 4}, hist, cv::Mat(4, 4, CV_32S, 1), false);
  EXPECT_TRUE(reported(reports, -971, 293, "rc.width == rc.height && is_even(rc.width)"));
  // The oblong patch is reported and still counted.
  EXPECT_EQ(filled_bins(hist), (Bins{{0, 32768}}));

  // Being static, the string can be written by the callback without a capture.
  static std::string logged;
  ivx::redirectLog([](ivx::LogPriority priority, const char* tag, const char* text, void*) {
    logged = std::to_string(priority) + ' ' + tag + ' ' + text;
    return 0;
  });
  // These patches start just right of the image, where x + width would overflow, and end just left
  // of it.
  for (const int x : {8, INT_MAX, -4}) {
    ivx::calcKernelHistogram(image, {x, 0, 4, 4}, hist, {}, false);
    EXPECT_EQ(std::exchange(logged, ""), "4 CHIST Patch for histogram is totally out of image");
    EXPECT_EQ(filled_bins(hist), Bins{});
  }
  ivx::redirectLog(nullptr);
}

}  // namespace
}  // namespace velmora::test
