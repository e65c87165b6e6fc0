/*
 * Tests the threading layer, from events and joins up to groups of workers and the queues they
 * drain, and the pinning to CPUs. run_each() turns one function into numbered jobs for the worker
 * and row-chunk tests. Atomics with one bit per job record what ran and what ran on the caller,
 * and a Poller counts polls or cancels.
 */
#include "platform/workers.h"

#include <sched.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <future>
#include <new>

#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "platform/work_queue.h"
#include "support/failing_threads.h"
#include "support/host.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

struct TestJob {
  std::function<int()> run;
  int result = kOk;
};

int run_each(int count, const std::function<int(int)>& body, Caller caller = Caller::kWaits) {
  // Each job copies its own i but refers to body, which must live until the jobs are done.
  return run_workers(
      run_job<TestJob>, count, [&](int i) { return TestJob{[&body, i] { return body(i); }}; },
      caller);
}

TEST(Event, SignalsDoNotAccumulateAndAWaitWithATimeoutOnlyClears) {
  void* event = vktMEventCreate();
  for (const int timeout : {kWaitForever, 0}) {
    vktMEventSignal(event);
    vktMEventSignal(event);
    EXPECT_EQ(vktMEventWait(event, timeout), kOk);
    // The one wait used up both signals, so this waiter has to block until the next, also after
    // the wait with timeout 0.
    auto waiter = std::async(std::launch::async, vktMEventWait, event, kWaitForever);
    EXPECT_EQ(waiter.wait_for(30ms), std::future_status::timeout);
    vktMEventSignal(event);
    EXPECT_EQ(waiter.get(), kOk);
  }
  EXPECT_EQ(vktMEventDestroy(event), kOk);
  EXPECT_EQ(vktMEventWait(nullptr, kWaitForever), kInvalidArgument);
}

TEST(Thread, IsJoinedUnderEitherNameEvenIfItNeverStarted) {
  const ThreadEntry count = [](void* counter) -> void* {
    return ++*static_cast<int*>(counter), nullptr;
  };
  int counter = 0;
  for (const auto join : {vktMThreadExit, vktMThreadDestory}) {
    EXPECT_EQ(join(vktMThreadCreate(count, &counter)), kOk);
    EXPECT_EQ(join(vktMThreadCreate(nullptr, &counter)), kOk);
  }
  EXPECT_EQ(counter, 2);
}

TEST(Workers, TheCallerRunsItsOwnJobAndThoseWhoseThreadCannotStart) {
  // No case reaches thread 9, so nothing fails there. In the last case thread 1 cannot start and
  // job 3 is the caller's own, hence bits 1 and 3.
  const struct {
    Caller caller;
    int failing_thread;
    unsigned on_caller;
  } cases[] = {{Caller::kWaits, 9, 0b0000},
               {Caller::kRunsFirstJob, 9, 0b0001},
               {Caller::kRunsLastJob, 1, 0b1010}};
  const pthread_t self = pthread_self();
  for (const auto& c : cases) {
    const FailingThreads failing(c.failing_thread, c.failing_thread);
    std::atomic<unsigned> ran = 0, on_caller = 0;
    const auto note = [&](int i) {
      // Adding shows a repeat that |= would hide: job 0 run twice makes the sum 16.
      ran += 1u << i;
      if (pthread_equal(pthread_self(), self)) on_caller += 1u << i;
      return kOk;
    };
    EXPECT_EQ(run_each(4, note, c.caller), kOk);
    EXPECT_EQ(ran, 0b1111u);
    EXPECT_EQ(on_caller, c.on_caller);
  }
}

TEST(Workers, ReturnTheFirstFailureAndContainExceptions) {
  EXPECT_EQ(run_each(4, [](int i) { return i < 2 ? kOk : i; }), 2);
  EXPECT_EQ(run_each(2, [](int) -> int { throw std::bad_alloc(); }), kOutOfMemory);
}

TEST(RowChunks, HandOutEveryRowOnceAndPollOncePerChunk) {
  for (const int height : {0, 40, 100, 1001}) {
    // There are 32 chunks at every height, with even starts. At height 40 at most 20 of them hold
    // rows; the others are empty but still polled for.
    RowChunks chunks(height, 32, 2);
    Poller poller;
    std::vector<int> visits(height);
    const auto visit = [&](Band band) {
      EXPECT_EQ(band.begin % 2, 0);
      for (int y = band.begin; y < band.end; ++y) ++visits[y];
    };
    EXPECT_EQ(run_each(8, [&](int) { return chunks.drain(visit, poller.get()); }), kOk);
    EXPECT_EQ(visits, std::vector<int>(height, 1));
    EXPECT_EQ(poller.polls(), 32);
  }
}

TEST(WorkQueue, StopsAtACancelOrAFailure) {
  WorkQueue queue(10);
  Poller poller(3);
  int steps = 0;
  EXPECT_EQ(queue.drain([&](int) { return ++steps, kOk; }, poller.get()), kCancelled);
  EXPECT_EQ(steps, 3);
  // The cancelled drain took items 0 to 2. This one goes on at 3 and returns that as the failure.
  EXPECT_EQ(queue.drain([](int item) { return item; }), 3);
}

uint32_t allowed_cpus() {
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  uint32_t mask = 0;
  for (int cpu = 0; cpu < 32; ++cpu) mask |= CPU_ISSET(cpu, &set) ? 1u << cpu : 0;
  return mask;
}

TEST(Cpu, AResetRestoresTheAffinityFromBeforeTheFirstPinning) {
  const uint32_t before = allowed_cpus();
  Reset_Cpu_Model();
  EXPECT_EQ(allowed_cpus(), before);
  // The highest and then the lowest allowed CPU: 0b0110 gives 0b0100 and 0b0010. The second
  // pinning must not replace the saved affinity, or the reset would restore the first pin.
  for (const uint32_t mask : {std::bit_floor(before), before & -before}) {
    Set_Cpu_Model(mask);
    EXPECT_EQ(allowed_cpus(), mask);
  }
  Reset_Cpu_Model();
  EXPECT_EQ(allowed_cpus(), before);
}

}  // namespace
}  // namespace velmora::test
