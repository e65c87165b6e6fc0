// Resizing a matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kpr/core/parallel.h"
#include "kpr/core/types.h"

namespace ivx {

enum InterpolationType { INTER_NEAREST = 0, INTER_LINEAR = 1, INTER_AREA = 3 };

// Scales an 8-bit image to dsize or, when that has no area, by fx and fy. The linear path aligns
// the top left pixels and floors; an exact halving averages blocks of 2 x 2 instead. An unknown
// interpolation is reported, and leaves the destination created but unwritten.
VELMORA_API void resize(InArr src, OutArr dst, Size dsize, double fx = 0, double fy = 0,
                        int interpolation = INTER_LINEAR);

// Makes rows of a linear resize. For each destination column the tables hold the byte offsets of
// its two samples and the right one's weight, in Q11; scale_y is source rows to a destination row.
class VELMORA_API resizeLinearInvoker : public ParallelLoopBody {
 public:
  resizeLinearInvoker(const Mat& src, Mat& dst, const int* left, const int* right,
                      const short* alpha, double scale_y)
      : src_(src), dst_(dst), left_(left), right_(right), alpha_(alpha), scale_y_(scale_y) {}

  void operator()(const Range& range) const override;

 private:
  const Mat& src_;
  Mat& dst_;
  const int* left_;
  const int* right_;
  const short* alpha_;
  double scale_y_;
};

// Makes one such row of `width` pixels from two source rows; beta is the lower one's weight.
template <class T, int kChannels, class Weight, int kBits>
struct VELMORA_API ReiszeLinearOp {
  static void run(const uchar* upper, const uchar* lower, uchar* __restrict dst, int width,
                  size_t /*dst_step*/, const int* left, const int* right, const Weight* alpha,
                  Weight beta) {
    using Sum = std::conditional_t<sizeof(T) < 4, int32_t, int64_t>;
    const auto blend = [](Sum a, Sum b, Sum weight) { return a + (((b - a) * weight) >> kBits); };
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        const auto across = [&](const uchar* row) {
          return blend(reinterpret_cast<const T*>(row + left[x])[c],
                       reinterpret_cast<const T*>(row + right[x])[c], alpha[x]);
        };
        reinterpret_cast<T*>(dst)[x * kChannels + c] =
            static_cast<T>(blend(across(upper), across(lower), beta));
      }
    }
  }
};

}  // namespace ivx
