// The parts that a host plays: it lends memory, holds a handle, answers polls and takes reports.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <velmora/types.h>

struct _tag_VTENVALE;

namespace velmora::test {

// Under a sanitizer or the emulator, where images of a camera's size take too long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__arm__)
inline constexpr bool kSlowBuild = true;
#else
inline constexpr bool kSlowBuild = false;
#endif

// A manager over `size` bytes of `fill`. The test fails unless all of it is free again at the end.
class TestMemory {
 public:
  explicit TestMemory(int size, uint8_t fill = 0xCD);
  ~TestMemory();

  void* get() const { return manager_; }

 private:
  std::vector<uint8_t> bytes_;
  void* manager_;
  int capacity_;
};

// A handle over the heap, or over `size` bytes of `fill`, which then also hold the vision library's
// matrices. The test fails if anything is left allocated in them.
class TestHandle {
 public:
  explicit TestHandle(int size = 0, uint8_t fill = 0xCD);
  ~TestHandle();

  _tag_VTENVALE* get() const { return static_cast<_tag_VTENVALE*>(handle_); }
  _tag_VTENVALE* operator->() const { return get(); }
  bool holds(const void* address) const;

 private:
  std::vector<uint8_t> bytes_;
  void* handle_ = nullptr;
  int capacity_;
};

// A callback that counts its polls, and asks to stop at the polls first..last, counted from 0.
class Poller {
 public:
  explicit Poller(int first = INT_MAX, int last = INT_MAX) : first_(first), last_(last) {}

  _tag_PROCESSCB* get() { return &record_; }
  int polls() const { return polls_; }

 private:
  static int32_t poll(int32_t, int32_t, void* self);

  int first_;
  int last_;
  std::atomic<int> polls_ = 0;
  _tag_PROCESSCB record_{poll, this};
};

struct Report {
  int code = 0;
  std::string text;
  std::string function;
  std::string file;
  int line = 0;
};

// Collects the vision library's reports while it lives.
class Reports {
 public:
  Reports();
  ~Reports();

  // What was reported since the last call.
  std::vector<Report> take();
  // The same, where the test fails unless that is exactly one report.
  Report take_one();

 private:
  static int collect(int code, const char* function, const char* text, const char* file, int line,
                     void* self);

  std::mutex mutex_;
  std::vector<Report> reports_;
};

// Drops the log while it lives. Unlike Reports, it needs no heap.
class SilentLog {
 public:
  SilentLog();
  ~SilentLog();
};

}  // namespace velmora::test
