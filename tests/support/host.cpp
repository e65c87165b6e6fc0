/*
 * Lends the code under test its memory, handle and callbacks, and checks afterwards that
 * everything came back. Both memory owners note what GetMaxAllocMemSize returns at the start and
 * expect the same on destruction. The redirecting classes hook the vision library when constructed
 * and pass a null callback when destroyed, so the lifetimes of two of one kind should not overlap.
 */
#include "support/host.h"

#include <utility>

#include <gtest/gtest.h>

#include <velmora/enhancement.h>
#include <velmora/memory.h>

#include "context/context.h"
#include "kpr/core/error.h"
#include "kpr/core/log.h"

namespace velmora::test {

TestMemory::TestMemory(int size, uint8_t fill)
    : bytes_(size, fill),
      manager_(MMemMgrCreate(bytes_.data(), size)),
      capacity_(GetMaxAllocMemSize(manager_)) {}

TestMemory::~TestMemory() { EXPECT_EQ(GetMaxAllocMemSize(manager_), capacity_) << "a leak"; }

TestHandle::TestHandle(int size, uint8_t fill) : bytes_(size, fill) {
  EXPECT_EQ(VKT_Init(bytes_.data(), size, nullptr, nullptr, &handle_), VELMORA_OK);
  // Taken after VKT_Init, so that what the handle itself keeps does not count as a leak.
  capacity_ = GetMaxAllocMemSize(get()->memory);
}

TestHandle::~TestHandle() {
  // Asks through the handle, so this has to come before VKT_Uninit.
  EXPECT_EQ(GetMaxAllocMemSize(get()->memory), capacity_) << "a leak";
  EXPECT_EQ(VKT_Uninit(&handle_), VELMORA_OK);
}

bool TestHandle::holds(const void* address) const {
  // The unsigned difference wraps to a huge value for an address below the buffer, so one
  // comparison checks both ends.
  return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(bytes_.data()) <
         bytes_.size();
}

int32_t Poller::poll(int32_t, int32_t, void* self) {
  auto& poller = *static_cast<Poller*>(self);
  const int index = poller.polls_++;
  return index >= poller.first_ && index <= poller.last_;
}

Reports::Reports() { ivx::redirectError(collect, this); }

Reports::~Reports() { ivx::redirectError(nullptr); }

std::vector<Report> Reports::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(reports_, {});
}

Report Reports::take_one() {
  const std::vector<Report> reports = take();
  EXPECT_EQ(reports.size(), 1u);
  return reports.empty() ? Report{} : reports.front();
}

int Reports::collect(int code, const char* function, const char* text, const char* file, int line,
                     void* self) {
  auto& reports = *static_cast<Reports*>(self);
  const std::lock_guard lock(reports.mutex_);
  reports.reports_.push_back({code, text, function, file, line});
  return 0;
}

SilentLog::SilentLog() {
  ivx::redirectLog([](ivx::LogPriority, const char*, const char*, void*) { return 0; });
}

SilentLog::~SilentLog() { ivx::redirectLog(nullptr); }

}  // namespace velmora::test
