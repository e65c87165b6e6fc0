/*
 * Checks the fast resampler for bytes and 32-bit integers, which shrinks by picking samples and
 * enlarges by interpolating, at factors of 2 and 4. The expected values are computed per pixel in
 * 64 bits. Short inputs pin down how the ends behave, and null pointers show that bad factors and
 * empty sources are refused before a pixel is read.
 */
#include "filter/guided/fast_resample.h"

#include "platform/result.h"
#include "support/failing_threads.h"
#include "support/images.h"

namespace velmora::test {
namespace {

template <class T, class Resample>
void check_both_ways(Resample resample, int low, int high) {
  Random random;
  // One source sample, sizes with a remainder, many chunks, and more than one strip of columns.
  for (const auto& [width, height] : {std::pair{4, 4}, {7, 5}, {30, 139}, {16, 64}, {2051, 10}}) {
    for (const int shift : {1, 2}) {
      const int f = 1 << shift;
      const TestPlane<T> large(width, height), small(width / f, height / f);
      fill_random(large.plane(), random, low, high);
      ASSERT_EQ(resample(large.data(), small.data(), height, width, 0, shift), kOk);
      EXPECT_TRUE(follows(small.plane(), [&](int x, int y) { return large.at(f * x, f * y); }));

      // Interpolates between two neighbours and rounds down. Past the end it takes the last sample
      // but one, or the only sample if there is just one.
      const auto between = [&](int position, int length, auto sample) {
        const auto at = [&](int i) -> int64_t {
          return sample(i < length ? i : std::max(length - 2, 0));
        };
        const int step = position % f;
        return (at(position / f) * (f - step) + at(position / f + 1) * step) >> shift;
      };
      ASSERT_EQ(resample(small.data(), large.data(), height, width, shift, 0), kOk);
      EXPECT_TRUE(follows(large.plane(), [&](int x, int y) {
        // Rows left over by the division go through the mirroring, whereas leftover columns repeat
        // the last interpolated one. Enlarging 3 by 2 to 7 by 5, row 4 shows source row 0 and
        // column 6 equals column 5. Each row is rounded before the rows are mixed.
        return between(y, small.height(), [&](int v) {
          return between(std::min(x, f * small.width() - 1), small.width(),
                         [&](int u) { return small.at(u, v); });
        });
      }));
    }
  }
}

TEST(FastResample, PicksAndInterpolatesTheFullRangeOfBothTypes) {
  check_both_ways<uint8_t>(fastBilinearInter_8U, 0, 255);
  check_both_ways<int32_t>(fastBilinearInter_32I, INT32_MIN + 1, INT32_MAX);
}

TEST(FastResample, MirrorsTheEndOfARowEvenWithoutThreads) {
  const FailingThreads failing;
  const uint8_t src[] = {0, 8};
  // After the 8 the row heads back towards the mirrored 0, and column 8, beyond 2 * 4 columns,
  // repeats the 2.
  const int expected[] = {0, 2, 4, 6, 8, 6, 4, 2, 2};
  const TestPlane<uint8_t> dst(9, 4);
  ASSERT_EQ(fastBilinearInter_8U(src, dst.data(), 4, 9, 2, 0), kOk);
  EXPECT_TRUE(follows(dst.plane(), [&](int x, int) { return expected[x]; }));
}

TEST(FastResample, RefusesOtherFactorsAndAnEmptySource) {
  for (const auto& [up, down] :
       {std::pair{0, 0}, {3, 0}, {0, 3}, {1, 1}, {-1, 0}, {0, -2}, {-1, 2}}) {
    EXPECT_EQ(fastBilinearInter_8U(nullptr, nullptr, 8, 8, up, down), kUnsupported);
  }
  // Three rows divided by 4 leave a source of no rows.
  EXPECT_EQ(fastBilinearInter_32I(nullptr, nullptr, 3, 8, 2, 0), kInvalidArgument);
}

}  // namespace
}  // namespace velmora::test
