// Every road under every fault that a host or its system can cause.
#include <thread>

#include "faults/trial.h"
#include "support/failing_threads.h"

namespace velmora::test {
namespace {

constexpr int kAmpleSize = 4 << 20;

// Each test records how many faults it injected, for the XML and JSON reports.
class Sweeps : public ::testing::TestWithParam<Road> {
 protected:
  // Runs after the test's body, when its local handles and threads are gone. A thread left behind
  // by a call shows up here as a higher count.
  void TearDown() override {
    EXPECT_EQ(thread_count(), threads_at_start);
    RecordProperty("faults", faults);
  }

  // Fails each of a call's heap requests once, and from then on.
  void sweep_heap(const TestHandle& handle) {
    // No request has the number INT_MAX, so this run goes undisturbed and just counts the
    // requests.
    const int requests = trial.run_on_failing_heap(handle, INT_MAX, INT_MAX);
    ASSERT_GT(requests, 0);
    for (const int nth : sweep(requests)) {
      for (const int last : {nth, INT_MAX}) {
        // Counts a fault only if the run got as far as request nth: for nth 9 it must have made at
        // least ten.
        faults += trial.run_on_failing_heap(handle, nth, last) > nth;
        ASSERT_FALSE(HasFailure()) << "requests " << nth << " to " << last;
      }
      if (full_sweeps()) {
        ASSERT_EQ(trial.run(handle), kOk) << "after request " << nth;
      }
    }
    // The same handle must still work after all the failures before it.
    EXPECT_EQ(trial.run(handle), kOk);
  }

  // Members are built in this order: the log is silenced before the trial makes its reference
  // call, and the threads are counted after it.
  const SilentLog silence;
  const Trial trial{GetParam()};
  const int threads_at_start = thread_count();
  int faults = 0;
};

TEST_P(Sweeps, ABufferOfAnySizeGivesThePictureOrRunsOut) {
  constexpr int kSmallest = sizeof(Context) + 32, kSteps = 1024;
  // Halves the size for as long as half of it still suffices, so that the steps below lie close
  // together around the point where memory runs out.
  int enough = kAmpleSize;
  while (trial.run(TestHandle(enough / 2)) == kOk) enough /= 2;

  for (const int step : sweep(kSteps)) {
    // If `enough` ends at 2 MiB, the steps are 2048 bytes apart, and step 5 gives 10241 bytes
    // above kSmallest. The remainder makes sizes that are no multiple of four.
    const int size = kSmallest + enough / kSteps * step + step % 4;
    const int result = trial.run(TestHandle(size, step));
    faults += result != kOk;
    // HasFailure catches a result of kOk with a wrong picture, which the trial reports without
    // stopping.
    ASSERT_TRUE((result == kOk || result == kOutOfMemory) && !HasFailure())
        << result << " with " << size << " bytes";
  }
  EXPECT_EQ(trial.run(TestHandle(kAmpleSize)), kOk);
}

TEST_P(Sweeps, TheHeapFailsBesideABuffer) { sweep_heap(TestHandle(kAmpleSize)); }

TEST_P(Sweeps, TheHeapFailsWithoutABuffer) { sweep_heap(TestHandle()); }

// The requests then come in one order, so that the full sweep is sure to meet each of them.
TEST_P(Sweeps, TheHeapFailsAndNoThreadStarts) {
  // Outlives the handle made below, so it covers the handle's whole life. The expected picture was
  // made earlier, in the fixture, without this fault.
  const FailingThreads no_threads;
  sweep_heap(TestHandle());
}

TEST_P(Sweeps, AThreadThatCannotStartChangesNothing) {
  const TestHandle handle(kAmpleSize);
  const auto run = [&](int first, int last) {
    const FailingThreads failing(first, last);
    EXPECT_EQ(trial.run(handle), kOk);
    return failing.attempts();
  };
  // With every start failing, the call must still succeed. The attempts it made give the range for
  // the sweep.
  const int threads = run(0, INT_MAX);
  ASSERT_GT(threads, 0);
  for (const int nth : sweep(threads)) {
    for (const int last : {nth, INT_MAX}) faults += run(nth, last) > nth;
    ASSERT_FALSE(HasFailure()) << "thread " << nth;
  }
}

TEST_P(Sweeps, OneAnswerAtAnyPollCancels) {
  const TestHandle handle(kAmpleSize);
  Poller counter;
  ASSERT_EQ(trial.run(handle, counter.get()), kOk);

  // A run may poll less often than the counted one. If it ends before poll nth, nothing was
  // cancelled and the result must be kOk.
  for (const int nth : sweep(counter.polls())) {
    Poller once(nth, nth);
    const int result = trial.run(handle, once.get());
    faults += once.polls() > nth;
    ASSERT_EQ(result, once.polls() > nth ? kCancelled : kOk) << "poll " << nth;
  }
  EXPECT_EQ(trial.run(handle), kOk);
}

TEST_P(Sweeps, TwoHeapHandlesServeTwoThreadsAtOnce) {
  // Both threads can share one trial because its run is const and works on its own copies of the
  // burst and the output.
  const auto serve = [](const Trial& own) {
    const TestHandle handle;
    for (int i = 0; i < (full_sweeps() ? 20 : 1); ++i) EXPECT_EQ(own.run(handle), kOk);
  };
  // The jthread joins when the test's body ends, before TearDown counts the threads.
  const std::jthread other([&] { serve(trial); });
  serve(trial);
}

// The road's name becomes the end of the test's name, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Roads, Sweeps, ::testing::ValuesIn(roads()),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace velmora::test
