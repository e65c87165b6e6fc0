/*
 * Checks how a range is cut into stripes, with and without threads to run them, and how CPUs are
 * counted from a list.
 */
#include "kpr/core/parallel.h"

#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "Modules/core/src/cpu_list.h"
#include "support/failing_threads.h"

namespace velmora::test {
namespace {

using Stripes = std::set<std::pair<int, int>>;

Stripes stripes_of(ivx::Range range, double nstripes) {
  // Stripes may run on several threads, hence the lock, and a set, as their order is not fixed.
  struct Recorder : ivx::ParallelLoopBody {
    mutable std::mutex mutex;
    mutable Stripes stripes;
    void operator()(const ivx::Range& stripe) const override {
      const std::lock_guard lock(mutex);
      stripes.emplace(stripe.start, stripe.end);
    }
  } recorder;
  ivx::parallel_for_(range, recorder, nstripes);
  return recorder.stripes;
}

TEST(ParallelFor, CutsTheRangeIntoAtMostFourStripes) {
  if (ivx::getNumberOfCPUs() < 4) GTEST_SKIP() << "needs four CPUs";
  const Stripes whole{{0, 10}}, four{{0, 3}, {3, 5}, {5, 8}, {8, 10}};
  EXPECT_EQ(stripes_of({0, 10}, 0), four);
  EXPECT_EQ(stripes_of({0, 10}, 1e30), four);
  // 2.5 rounds up to three stripes, whose bounds 3.33 and 6.67 round to 3 and 7.
  EXPECT_EQ(stripes_of({0, 10}, 2.5), (Stripes{{0, 3}, {3, 7}, {7, 10}}));
  EXPECT_EQ(stripes_of({0, 10}, 0.4), whole);
  EXPECT_EQ(stripes_of({0, 10}, 1.4), whole);
  EXPECT_EQ(stripes_of({5, 5}, 0), Stripes{});

  const FailingThreads failing;
  ivx::setNumThreads(0);
  EXPECT_EQ(stripes_of({0, 10}, 0), whole);
  EXPECT_EQ(failing.attempts(), 0);
  ivx::setNumThreads(7);
  // Four threads are tried and fail to start, yet no stripe is lost.
  EXPECT_EQ(stripes_of({0, 10}, 0), four);
  EXPECT_EQ(failing.attempts(), 4);
  EXPECT_EQ(std::pair(ivx::getNumThreads(), ivx::getThreadNum()), std::pair(1, 0));
}

TEST(ParallelFor, CountsTheKernelsCpuList) {
  EXPECT_EQ(count_listed_cpus("0-7\n"), 8);
  EXPECT_EQ(count_listed_cpus("0-3,6\n"), 5);
  // The empty item counts as one, and so does the reversed range below.
  EXPECT_EQ(count_listed_cpus("0,,2-3"), 4);
  EXPECT_EQ(count_listed_cpus("1-0"), 1);
}

}  // namespace
}  // namespace velmora::test
