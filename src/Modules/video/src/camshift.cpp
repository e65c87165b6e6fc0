/*
 * Moves a window step by step towards the centre of mass of the weights beneath it. meanShift
 * checks the image, picks the moment function for its depth and completes the criteria; search
 * then places, measures and shifts the window until it settles. The window belongs to the caller
 * and is updated in place, while a refused image leaves it untouched.
 */
#include "kpr/video/camshift.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/clip.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"int ivx::meanShift(ivx::InArr, ivx::Rect&, ivx::TermCriteria)",
                     "src/Modules/video/src/camshift", 40};
constexpr int kDefaultIterations = 100;
constexpr double kDefaultEpsilon = 1.0;

// Columns and rows count from the window's own corner, not the image's. Integer weights are summed
// in int64_t and the others in double.
template <class T>
void sum_moments(const Mat& window, double* moments) {
  using Sum = std::conditional_t<std::is_integral_v<T>, int64_t, double>;
  const auto weights = plane_of<const T>(window);
  Sum m00 = 0, m10 = 0, m01 = 0;
  for (int y = 0; y < weights.height; ++y) {
    const T* row = weights.row(y);
    Sum mass = 0, moment = 0;
    for (int x = 0; x < weights.width; ++x) {
      mass += row[x];
      moment += static_cast<Sum>(x) * row[x];
    }
    m00 += mass;
    m10 += moment;
    // One multiplication serves the whole row: weights 0, 3, 1 at y = 2 add 4 to m00, 5 to m10 and
    // 8 to m01.
    m01 += y * mass;
  }
  moments[0] = static_cast<double>(m00);
  moments[1] = static_cast<double>(m10);
  moments[2] = static_cast<double>(m01);
}

using Moments = void (*)(const Mat&, double*);

Moments moments_for(int depth) {
  switch (depth) {
    case CV_8U: return meanShiftMoments8u;
    case CV_16U: return meanShiftMoments16u;
    case CV_16S: return meanShiftMoments16s;
    case CV_32F: return meanShiftMoments32f;
    case CV_64F: return meanShiftMoments64f;
    default: return nullptr;
  }
}

// At least one pixel, and all of it in the image.
Rect placed_in(const Mat& image, const Rect& window) {
  const Rect inside = clipped_to(image, window);
  if (!inside.empty()) return inside;
  return clipped_to(image, {image.cols / 2, image.rows / 2, std::max(inside.width, 1),
                            std::max(inside.height, 1)});
}

// Adding in 64 bits keeps a large step from overflowing, and the clamp brings the result back into
// the range of int.
int moved(int position, double step, int limit) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{position} + round_to_int(step), 0, limit));
}

int search(const Mat& image, Moments moments_of, Rect& window, const TermCriteria& criteria) {
  // Taken once, so each step is measured against half the size the window had after this first
  // clipping.
  const Size reference = clipped_to(image, window).size();
  for (int i = 0; i < criteria.maxCount; ++i) {
    window = placed_in(image, window);
    double moments[3];
    moments_of(image(window), moments);
    // Leaves before the division by the mass. The current step is not counted, so an exit on the
    // first pass returns 0.
    if (std::abs(moments[0]) < DBL_EPSILON) return i;

    const double inverse_mass = 1 / moments[0];
    // For a window 10 wide with its centre of mass at column 7, the step is 7 - 5 = 2 to the
    // right.
    const cv::Point2d step(inverse_mass * moments[1] - reference.width * 0.5,
                           inverse_mass * moments[2] - reference.height * 0.5);
    const Point before = window.tl();
    window.x = moved(window.x, step.x, image.cols - window.width);
    window.y = moved(window.y, step.y, image.rows - window.height);
    // The move stands even if its length ends the search: a step of (0.6, 0.6) has the squared
    // length 0.72, below 1, yet shifts the window by a pixel each way. A window that stayed put
    // would only give the same moments again.
    if (step.dot(step) < criteria.epsilon * criteria.epsilon || window.tl() == before) return i;
  }
  return criteria.maxCount;
}

}  // namespace

void meanShiftMoments8u(const Mat& window, double* moments) {
  sum_moments<uint8_t>(window, moments);
}

void meanShiftMoments16u(const Mat& window, double* moments) {
  sum_moments<uint16_t>(window, moments);
}

void meanShiftMoments16s(const Mat& window, double* moments) {
  sum_moments<int16_t>(window, moments);
}

void meanShiftMoments32f(const Mat& window, double* moments) {
  sum_moments<float>(window, moments);
}

void meanShiftMoments64f(const Mat& window, double* moments) {
  sum_moments<double>(window, moments);
}

int meanShift(InArr propImage, Rect& window, TermCriteria criteria) {
  int iterations = 0;
  reporting_exceptions(kSite, [&] {
    const Mat image = propImage.getMat();
    const bool valid = check(image.channels() == 1 && !image.empty(),
                             "propImage.channels() == 1 && !propImage.empty()", kSite);
    const Moments moments_of = moments_for(image.depth());
    if (!moments_of) return report(StsUnsupportedFormat, "", kSite.at(56));
    if (!valid) return;
    // search reads both limits without asking which of them the caller set, so they must be
    // completed first.
    criteria.check(kDefaultIterations, kDefaultEpsilon, INT_MAX, DBL_MAX);
    iterations = search(image, moments_of, window, criteria);
  });
  return iterations;
}

}  // namespace ivx
