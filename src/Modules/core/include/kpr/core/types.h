// The vision library's values. Most are OpenCV's. Qualify calls (ivx::resize, cv::resize), because
// argument-dependent lookup finds both libraries.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <velmora/types.h>

namespace ivx {

using cv::KeyPoint;
using cv::Mat;
using cv::Point;
using cv::Point2f;
using cv::Point_;
using cv::Ptr;
using cv::Range;
using cv::Rect;
using cv::Rect_;
using cv::Scalar;
using cv::Size;
using cv::Size_;
using std::vector;

using uchar = uint8_t;
using DescMatch = cv::DMatch;
using KeyPointList = vector<KeyPoint>;

using _InArr = cv::_InputArray;
using _OutArr = cv::_OutputArray;
using InArr = const _InArr&;
using OutArr = const _OutArr&;

// Stands for an optional array that is not given.
inline const cv::_InputOutputArray& noArr() { return cv::noArray(); }

// When an iteration stops: after maxCount steps (COUNT), or at a change below epsilon (EPS).
struct VELMORA_API TermCriteria : cv::TermCriteria {
  using cv::TermCriteria::TermCriteria;

  // Gives a field that `type` does not name its default, and caps one that it names. An unknown
  // type and a value out of range are reported, and the check goes on.
  TermCriteria& check(int defaultIters, double defaultEps, int maxIters, double maxEps);
};

// The square root, rounded down, of x taken as unsigned.
VELMORA_API int sqrt32u(int x);

}  // namespace ivx
