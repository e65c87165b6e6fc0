/*
 * Checks the contrast change on a small plane with known results, both into a destination and in
 * place, and then at the limits of size and with missing input.
 */
#include "filter/contrast.h"

#include <array>

#include "support/images.h"

namespace velmora::test {
namespace {

TEST(Contrast, MovesPixelsAroundTheRoundedMean) {
  using Row = std::array<int, 6>;
  constexpr Row kSource{0, 60, 100, 101, 130, 207};  // the mean is 99.67
  // Distances from the mean, rounded to 100, shrink or grow. At -128 they halve, so 0 moves to 50;
  // at 128 they double, so 60 moves to 20 and 130 to 160. Amounts beyond the range end in a flat
  // plane or in black and white.
  const std::pair<int, Row> cases[] = {{-300, {100, 100, 100, 100, 100, 100}},
                                       {-128, {50, 80, 100, 101, 115, 154}},
                                       {0, kSource},
                                       {128, {0, 20, 100, 102, 160, 255}},
                                       {254, {0, 0, 100, 255, 255, 255}},
                                       {999, {0, 0, 0, 255, 255, 255}}};
  for (const auto& c : cases) {
    const TestPlane<uint8_t> src(6, 3, 1), dst(6, 3, 4);
    paint(src.plane(), [&](int x, int) { return kSource[x]; });
    ContrastEnhancement_C1(src.data(), 6, 3, src.pitch(), dst.data(), dst.pitch(), c.first);
    EXPECT_TRUE(follows(dst.plane(), [&](int x, int) { return c.second[x]; })) << c.first;
    ContrastEnhancement_C1(src.data(), 6, 3, src.pitch(), nullptr, 0, c.first);
    EXPECT_TRUE(same_pixels(src.plane(), dst.plane()));
    EXPECT_TRUE(src.padding_intact() && dst.padding_intact());
  }
}

TEST(Contrast, FindsTheMeanOfAHugePlaneAndIgnoresAnEmptyOne) {
  // With a pitch of 0, one row stands for all.
  std::vector<uint8_t> row(4200, 255);
  // The pixels sum to 4498200000, more than 32 bits hold. A wrapped sum would give a lower mean
  // and pull the row away from 255.
  ContrastEnhancement_C1(row.data(), 4200, 4200, 0, nullptr, 0, -255);
  ContrastEnhancement_C1(row.data(), 0, 5, 0, nullptr, 0, 255);
  ContrastEnhancement_C1(nullptr, 5, 1, 5, row.data(), 5, 255);
  EXPECT_EQ(row[0], 255);
}

}  // namespace
}  // namespace velmora::test
