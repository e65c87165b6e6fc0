#include "kpr/core/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Modules/core/src/cpu_list.h"
#include "kpr/core/check.h"
#include "platform/arithmetic.h"
#include "platform/workers.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr int kMaxStripes = 4;
constexpr Site kSite{
    "void ivx::parallel_for_(const ivx::Range&, const ivx::ParallelLoopBody&, double)",
    "src/Modules/core/src/parallel", 1};

std::atomic<int> parallel_switch = -1;

struct StripeJob {
  const ParallelLoopBody* body;
  Range stripe;
  int result = kOk;

  int run() const {
    reporting_exceptions(kSite, [&] { (*body)(stripe); });
    return kOk;
  }
};

int read_possible_cpus() {
  std::FILE* file = std::fopen("/sys/devices/system/cpu/possible", "re");
  if (!file) return 1;
  char line[2000];
  const bool has_line = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  return has_line ? count_listed_cpus(line) : 1;
}

// 1 means the whole range on the calling thread, even an empty one; 0 means that nothing runs.
int stripe_count(int64_t length, double nstripes) {
  if (parallel_switch == 0) return 1;
  const int limit = nstripes > 0 ? round_to_int(nstripes) : kMaxStripes;
  if (limit <= 0) return 1;
  return static_cast<int>(
      std::clamp<int64_t>(length, 0, std::min({getNumberOfCPUs(), limit, kMaxStripes})));
}

}  // namespace

ParallelLoopBody::~ParallelLoopBody() = default;

void parallel_for_(const Range& range, const ParallelLoopBody& body, double nstripes) {
  const int64_t length = int64_t{range.end} - range.start;
  const int count = stripe_count(length, nstripes);
  const auto boundary = [&](int i) {
    return static_cast<int>(range.start + (i * length + count / 2) / count);
  };
  const auto make_job = [&](int i) { return StripeJob{&body, {boundary(i), boundary(i + 1)}}; };
  // A stripe has no result: it reports.
  static_cast<void>(run_workers(run_job<StripeJob>, count, make_job,
                                count == 1 ? Caller::kRunsFirstJob : Caller::kWaits));
}

int getNumberOfCPUs() {
  static const int count = read_possible_cpus();
  return count;
}

void setNumThreads(int n) { parallel_switch = n; }

int getNumThreads() { return 1; }

int getThreadNum() { return 0; }

}  // namespace ivx
