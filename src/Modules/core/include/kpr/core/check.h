// Our side of the error reports: checks, the exception guard, and noticing that memory ran out.
#pragma once

#include <new>

#include <opencv2/core.hpp>

#include "kpr/core/error.h"
#include "platform/result.h"

namespace velmora {

// Where a report says that it comes from. Hosts match on these, so they are spelled out and do not
// move with the sources.
struct Site {
  const char* function;
  const char* file;
  int line;

  constexpr Site at(int other_line) const { return {function, file, other_line}; }
};

inline void report(int code, const char* text, const Site& site) {
  ivx::error(ivx::Exception(code, text, site.function, site.file, site.line));
}

// Reports a failed assertion unless the condition holds, and returns the condition.
inline bool check(bool condition, const char* text, const Site& site) {
  if (!condition) report(ivx::StsAssert, text, site);
  return condition;
}

// Runs body(), and turns what OpenCV or a container throws into a report. False after one.
template <class Body>
bool reporting_exceptions(const Site& site, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const cv::Exception& exception) {
    const bool no_memory = exception.code == cv::Error::StsNoMem;
    report(no_memory ? ivx::StsNoMem : ivx::StsError, exception.err.c_str(), site);
  } catch (const std::bad_alloc& exception) {
    report(ivx::StsNoMem, exception.what(), site);
  } catch (...) {
    report(ivx::StsError, "Unknown exception", site);
  }
  return false;
}

// The vision library's operations return no result, so a stage that must not go on with half of
// one keeps a watch: it trips once any thread has reported StsNoMem. The allocator is process-wide,
// and so is the watch.
class ShortageWatch {
 public:
  bool tripped() const { return shortages() != shortages_at_start_; }

 private:
  static unsigned shortages();

  unsigned shortages_at_start_ = shortages();
};

// As guarded(), for a body that calls the vision library: a shortage reported meanwhile gives 4.
template <class Body>
[[nodiscard]] int guarded_with_watch(Body&& body) noexcept {
  const ShortageWatch watch;
  const int result = guarded(body);
  return watch.tripped() ? kOutOfMemory : result;
}

}  // namespace velmora
