// Auto-reset events: a signal lets one waiter pass, and is remembered until one does.
#pragma once

#include <memory>

#include <velmora/types.h>

// A new event, not signalled, from the system heap; null when that has no room.
VELMORA_C_API void* vktMEventCreate();

// These three return 2 for a null event, and 1 when a POSIX call fails.
VELMORA_C_API int vktMEventDestroy(void* event);
VELMORA_C_API int vktMEventSignal(void* event);
// A timeout of -1 waits for a signal; any other does not wait. Either way the event is cleared.
VELMORA_C_API int vktMEventWait(void* event, int timeout);

namespace velmora {

inline constexpr int kWaitForever = -1;

// Owns an event. It tests false when the event could not be created.
class Event {
 public:
  explicit operator bool() const { return event_ != nullptr; }

  void wait() const { vktMEventWait(event_.get(), kWaitForever); }
  void signal() const { vktMEventSignal(event_.get()); }

 private:
  std::unique_ptr<void, int (*)(void*)> event_{vktMEventCreate(), vktMEventDestroy};
};

// An event that serves as a lock, for std::lock_guard: waiting takes it, signalling gives it back.
class EventLock {
 public:
  EventLock() { unlock(); }

  explicit operator bool() const { return static_cast<bool>(event_); }

  void lock() const { event_.wait(); }
  void unlock() const { event_.signal(); }

 private:
  Event event_;
};

}  // namespace velmora
