/*
 * Pins the calling thread to a set of CPUs and later restores the affinity it had, which is kept
 * per thread, so both calls must come from the same thread.
 */
#include "platform/cpu.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace {

thread_local std::optional<cpu_set_t> affinity_before_pinning;

template <class Mask>
bool set_affinity(const Mask& mask) {
  return syscall(SYS_sched_setaffinity, gettid(), sizeof mask, &mask) == 0;
}

std::optional<cpu_set_t> current_affinity() {
  cpu_set_t mask{};
  if (syscall(SYS_sched_getaffinity, gettid(), sizeof mask, &mask) < 0) return std::nullopt;
  return mask;
}

}  // namespace

int vktGetCPUCoreNum() { return static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)); }

void Set_Cpu_Model(uint32_t mask) {
  const std::optional<cpu_set_t> before = current_affinity();
  // Only the first successful pin saves the mask, so pinning twice still restores the original.
  if (set_affinity(mask) && !affinity_before_pinning) affinity_before_pinning = before;
}

void Reset_Cpu_Model() {
  if (affinity_before_pinning) set_affinity(*affinity_before_pinning);
  affinity_before_pinning.reset();
}
