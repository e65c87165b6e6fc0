/*
 * Checks integer square roots, the completion of stop criteria and border lookups against fixed
 * values.
 */
#include <gtest/gtest.h>

#include "kpr/core/border.h"
#include "kpr/core/types.h"
#include "support/host.h"

namespace velmora::test {
namespace {

TEST(Sqrt32u, StepsAtEverySquare) {
  EXPECT_EQ(ivx::sqrt32u(0), 0);
  for (uint32_t root = 1; root < 65536; ++root) {
    ASSERT_EQ(ivx::sqrt32u(root * root), static_cast<int>(root));
    // One below a square must give the root before. Near the top of the range a float can't tell
    // the two apart.
    ASSERT_EQ(ivx::sqrt32u(root * root - 1), static_cast<int>(root - 1));
  }
  EXPECT_EQ(ivx::sqrt32u(-1), 65535);
}

TEST(TermCriteria, AreCompletedCappedAndReported) {
  // A value whose type bit is unset takes the default, and one whose bit is set is capped, or
  // raised to 0 with a report.
  const struct {
    ivx::TermCriteria given;
    int count;
    double epsilon;
    size_t reports;
  } cases[] = {{{1, 500, 5}, 100, 0.01, 0},
               {{2, 500, 20}, 30, 10, 0},
               {{3, -1, -1}, 0, 0, 2},
               {{0, 5, 5}, 30, 0.01, 1},
               {{7, 5, 5}, 5, 5, 1}};
  Reports reports;
  for (auto c : cases) {
    c.given.check(30, 0.01, 100, 10.0);
    EXPECT_EQ(c.given.maxCount, c.count);
    EXPECT_EQ(c.given.epsilon, c.epsilon);
    EXPECT_EQ(reports.take().size(), c.reports);
  }
}

TEST(Border, CodesKeepTheirMeaningInOpenCV) {
  // Index -2 on a line of 5 is clamped, absent, mirrored to 1, wrapped to 3, mirrored about the
  // edge pixel to 2, or absent.
  const int expected[] = {0, -1, 1, 3, 2, -1};
  for (int border = 0; border < 6; ++border) {
    EXPECT_EQ(border_index(-2, 5, border | ivx::BORDER_ISOLATED), expected[border]) << border;
  }
}

}  // namespace
}  // namespace velmora::test
