/*
 * Fails each allocation of several image functions in turn. A counting memory manager returns null
 * once per run, and each such failure must lead to one report with code -997 and no crash. A call
 * is repeated with a later failure until it finishes without meeting one.
 */
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "kpr/imgproc/compacthistogram.h"
#include "kpr/imgproc/deriv.h"
#include "kpr/imgproc/hist.h"
#include "kpr/imgproc/hough.h"
#include "kpr/imgproc/pyramids.h"
#include "kpr/imgproc/thresh.h"
#include "support/host.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

TEST(Shortage, EveryFailedAllocationIsReportedAndSurvived) {
  Random random;
  const cv::Mat grey = random_matrix({9, 9}, random), colour = random_matrix({9, 9}, random, 3);
  std::vector<cv::Vec2d> lines;
  const std::function<void(cv::Mat&)> calls[] = {
      [&](cv::Mat& out) { ivx::adaptiveThreshold(grey, out, 3, 255, 0, 0); },
      [&](cv::Mat& out) { ivx::histogramEqualize(grey, out); },
      [&](cv::Mat& out) { ivx::Sobel3x3(grey, out, CV_16S); },
      [&](cv::Mat& out) { ivx::Sobel5x5(grey, out, CV_16S); },
      [&](cv::Mat& out) { ivx::pyrDown(grey, out); },
      [&](cv::Mat&) { ivx::HoughLines(grey, lines, 3, 1, 0.1, 1, 1); },
      [&](cv::Mat& out) {
        cv::Mat plain, weighted;
        ivx::calcCompactHist(colour, plain, {}, true, true);
        ivx::calcKernelWeights(2, 2, out);
        ivx::calcKernelHistogram(colour, {0, 0, 4, 4}, weighted, out, true);
        ivx::smoothCompactHistogram(plain);
        ivx::compareCompactHist(plain, weighted);
        ivx::calcBackProjectFB(plain, weighted, colour, out);
      }};

  std::atomic<int> until_failure;
  ivx::setMemoryManager(
      [](void* counter, size_t size) {
        // The count falls with each request, and the one that finds it at 0 gets null. It is
        // negative from then on, so later requests succeed. Being atomic, it also stays right if
        // several threads allocate.
        return (*static_cast<std::atomic<int>*>(counter))-- == 0 ? nullptr : std::malloc(size);
      },
      [](void*, void* block) { return std::free(block), 0; }, &until_failure);
  Reports reports;
  for (const auto& call : calls) {
    for (int nth = 0;; ++nth) {
      until_failure = nth;
      cv::Mat out;
      call(out);
      // A count that isn't negative means the call made at most nth allocations, so each of them
      // has already failed once.
      if (until_failure >= 0) break;
      EXPECT_EQ(reports.take_one().code, -997) << &call - calls << ", allocation " << nth;
    }
  }
  // The manager holds a pointer to the local counter and must be removed before that goes away.
  ivx::setMemoryManager(nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace velmora::test
