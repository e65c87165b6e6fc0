// Running a stage on short-lived threads.
//
// A stage describes one worker's share as a job: a record with `int run()` and `int result`. Its
// thread entry is one line, and run_workers does the rest:
//
//   void* thread_blur(void* job) { return run_job<BlurJob>(job); }
//
//   return run_workers(thread_blur, kWorkers, [&](int worker) {
//     return BlurJob{input, output, scratch.row(worker), &chunks};
//   });
//
// A job with a member `done` that points to an Event has it signalled when its result is stored.
#pragma once

#include <array>
#include <optional>

#include "platform/result.h"
#include "platform/thread.h"

namespace velmora {

inline constexpr int kMaxWorkers = 12;

// What the calling thread does while the others work.
enum class Caller { kWaits, kRunsFirstJob, kRunsLastJob };

template <class Job>
concept SignalsWhenDone = requires(Job job) {
  job.done->signal();
};

template <class Job>
int call_run(Job& job) {
  return job.run();
}

// The body of a thread entry. A record that serves several entries has no run(): each names the
// function that works on it.
template <class Job, auto kRun = call_run<Job>>
void* run_job(void* record) noexcept {
  Job& job = *static_cast<Job*>(record);
  job.result = guarded([&] { return kRun(job); });
  if constexpr (SignalsWhenDone<Job>) job.done->signal();
  return nullptr;
}

// Runs make_job(0) .. make_job(count - 1) through `entry`, at the same time, and returns the first
// failure in that order once all have ended. All jobs are made before any starts. One whose thread
// cannot start runs on the calling thread, so no job may wait for another.
template <class MakeJob>
[[nodiscard]] int run_workers(ThreadEntry entry, int count, MakeJob&& make_job,
                              Caller caller = Caller::kWaits) {
  using Job = decltype(make_job(0));
  if (count > kMaxWorkers) return kInvalidArgument;
  const int callers_job = caller == Caller::kRunsFirstJob  ? 0
                          : caller == Caller::kRunsLastJob ? count - 1
                                                           : -1;

  std::array<std::optional<Job>, kMaxWorkers> jobs;
  std::array<Thread, kMaxWorkers> threads{};
  for (int i = 0; i < count; ++i) jobs[i].emplace(make_job(i));
  for (int i = 0; i < count; ++i) {
    if (i != callers_job) threads[i] = vktMThreadCreate(entry, &*jobs[i]);
  }
  for (int i = 0; i < count; ++i) {
    if (!threads[i]) entry(&*jobs[i]);
  }

  int result = kOk;
  for (int i = 0; i < count; ++i) {
    if constexpr (SignalsWhenDone<Job>) jobs[i]->done->wait();
    vktMThreadDestory(threads[i]);
    if (result == kOk) result = jobs[i]->result;
  }
  return result;
}

}  // namespace velmora
