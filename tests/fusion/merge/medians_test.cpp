/*
 * Compares the scalar and the sixteen-at-a-time median with a reference model. median_of() sorts,
 * except for ten values, where median_of_ten() repeats a fixed series of exchanges whose result
 * can differ from that of a sort. The scalar function is tried on all two-level inputs, the batch
 * on random ones.
 */
#include "fusion/merge/medians.h"

#include <algorithm>
#include <vector>

#include "support/images.h"

namespace velmora::test {
namespace {

int median_of_ten(std::vector<uint8_t> a) {
  const auto sort = [&](int i, int j) {
    if (a[i] > a[j]) std::swap(a[i], a[j]);
  };
  // The order of the steps is part of the expected result, since later steps overwrite values
  // instead of exchanging them.
  sort(1, 5), sort(0, 4), sort(3, 7), sort(2, 6);
  sort(0, 1), sort(4, 5), sort(2, 3), sort(6, 7);
  sort(1, 4), sort(3, 6);
  a[4] = std::min(a[4], a[7]), a[1] = std::max(a[1], a[2]), a[3] = std::max(a[3], a[0]);
  sort(8, 9), sort(1, 3);
  a[5] = std::min(a[5], a[6]);
  sort(4, 9);
  a[8] = std::max(a[8], a[1]), a[9] = std::min(a[9], a[5]);
  sort(4, 8), sort(3, 9);
  return (std::max(a[4], a[3]) + std::min(a[8], a[9]) + 1) >> 1;
}

int median_of(std::vector<uint8_t> values) {
  if (values.size() == 10) return median_of_ten(values);
  std::ranges::sort(values);
  // An odd count averages the middle value with itself, which leaves it unchanged.
  return (values[(values.size() - 1) / 2] + values[values.size() / 2] + 1) >> 1;
}

// A network that serves every input of two levels serves all inputs.
TEST(MedianOfN, IsRightForEveryInputOfTwoLevels) {
  for (int count = 3; count <= 12; ++count) {
    for (int bits = 0; bits < 1 << count; ++bits) {
      std::vector<uint8_t> values;
      for (int k = 0; k < count; ++k) values.push_back(bits >> k & 1 ? 255 : 0);
      const int expected = median_of(values);
      ASSERT_EQ(GetMedianN_C(values.data(), count), expected) << count << " values, " << bits;
    }
  }
  uint8_t off_by_a_rank[] = {20, 57, 178, 133, 3, 58, 166, 222, 151, 122};
  // The exchanges end with 58 and 133, so the result is (58 + 133 + 1) >> 1 = 96. A sort would
  // pair 122 with 133 and give 128.
  EXPECT_EQ(GetMedianN_C(off_by_a_rank, 10), 96);
}

TEST(MedianOfN, ComesSixteenAtATimeForThreeToTenValues) {
  Random random;
  for (int trial = 0; trial < 440; ++trial) {
    // Counts run from 2 to 12, each 40 times.
    const int count = 2 + trial % 11;
    const TestPlane<uint8_t> queue(kMedianBatch, count), medians(1, kMedianBatch, 2);
    fill_random(queue.plane(), random);
    uint8_t* outputs[kMedianBatch];
    // Set s is column s of the queue, and its median goes to a row of its own, so the sixteen
    // outputs are not adjacent.
    for (int s = 0; s < kMedianBatch; ++s) outputs[s] = &medians.at(0, s);

    GetMedianN_Neon_16X(queue.data(), outputs, count);
    ASSERT_TRUE(follows(medians.plane(), [&](int, int s) -> int {
      std::vector<uint8_t> values;
      for (int k = 0; k < count; ++k) values.push_back(queue.at(s, k));
      // Counts 2, 11 and 12 lie outside the batch's range and must leave the outputs untouched.
      return count < 3 || count > 10 ? medians.kUnwritten : median_of(values);
    })) << count;
  }
}

}  // namespace
}  // namespace velmora::test
