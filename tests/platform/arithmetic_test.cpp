/*
 * Pins float-to-int conversion at NaN, minus infinity and 2^31, and checks that the SIMD vectors
 * hold at least 16 bytes.
 */
#include "platform/arithmetic.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/simd.h"

namespace velmora::test {
namespace {

TEST(Arithmetic, EveryFloatBecomesADefinedInteger) {
  EXPECT_EQ(truncate_to_int(-2.9f), -2);
  EXPECT_EQ(truncate_to_int(NAN), 0);
  EXPECT_EQ(truncate_to_int(2147483648.0f), INT_MAX);
  EXPECT_EQ(truncate_to_int(-INFINITY), INT_MIN);
  // Halves go away from zero, for float and double alike.
  EXPECT_EQ(round_to_int(2.5f), 3);
  EXPECT_EQ(round_to_int(-2.5), -3);
}

TEST(Simd, TheBuildSelectsRealVectors) { EXPECT_GE(hn::Lanes(hn::ScalableTag<uint8_t>()), 16u); }

}  // namespace
}  // namespace velmora::test
