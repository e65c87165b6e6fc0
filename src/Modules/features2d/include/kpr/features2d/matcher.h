// Matching rows that hold a binary descriptor and then their key point's x and y as int32_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kpr/core/types.h"

namespace velmora {

inline constexpr int kRowPositionBytes = 2 * sizeof(int32_t);

}  // namespace velmora

namespace ivx {

// Our norm, numbered beside OpenCV's. It is the only one that these routines serve.
enum { NORM_HAMMING_COR = 16 };

// The Hamming distance of two rows of len bytes, without their last 8, plus 1000 when their
// positions are more than 100 apart in x or in y.
VELMORA_API int normHamming_cor(const uchar* a, const uchar* b, int len);

// The distances of one query row to `count` train rows; INT_MAX where the mask, if any, is 0.
VELMORA_API void batchDistHammingCor(const uchar* query, const uchar* train, size_t trainStride,
                                     int count, int len, int* dist, const uchar* mask);

// Creates `dist` as 32-bit integers, with a row for each query row and a column for each train row,
// or empties it after a report. The mask is empty, or 8-bit of that size.
VELMORA_API void batchDistance(const Mat& query, const Mat& train, Mat& dist, int normType,
                               const Mat& mask = Mat());

// Brute-force matching. Among equal distances the first row wins.
class VELMORA_API BFMatcher {
 public:
  BFMatcher(int normType, bool crossCheck) : norm_type_(normType), cross_check_(crossCheck) {}

  // Lists, in the order of the query rows, the nearest train row of each. With cross-checking a
  // train row is a candidate only for the query row nearest to it, so some rows find no match.
  void match(const Mat& query, const Mat& train, vector<DescMatch>& matches) const;

 private:
  int norm_type_;
  bool cross_check_;
};

}  // namespace ivx
