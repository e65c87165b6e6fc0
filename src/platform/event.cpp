/*
 * Builds each event from a mutex, a condition variable and a flag that the mutex guards.
 * Signalling sets the flag and wakes a waiter; waiting forever sleeps until the flag is set, then
 * clears it before unlocking. Signals that come before a wait add up to one.
 */
#include "platform/event.h"

#include <pthread.h>

#include <new>

#include "platform/result.h"

using namespace velmora;

namespace {

struct vktMEvent {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
  int signalled = 0;
};

}  // namespace

void* vktMEventCreate() { return new (std::nothrow) vktMEvent; }

int vktMEventDestroy(void* event) {
  if (!event) return kInvalidArgument;
  auto* self = static_cast<vktMEvent*>(event);
  pthread_mutex_destroy(&self->mutex);
  pthread_cond_destroy(&self->condition);
  delete self;
  return kOk;
}

int vktMEventSignal(void* event) {
  if (!event) return kInvalidArgument;
  auto& self = *static_cast<vktMEvent*>(event);
  pthread_mutex_lock(&self.mutex);
  self.signalled = 1;
  const int error = pthread_cond_signal(&self.condition);
  pthread_mutex_unlock(&self.mutex);
  return error ? kSystemError : kOk;
}

int vktMEventWait(void* event, int timeout) {
  if (!event) return kInvalidArgument;
  auto& self = *static_cast<vktMEvent*>(event);
  if (pthread_mutex_lock(&self.mutex) != 0) return kSystemError;
  int wait_error = 0;
  // The flag is tested again after each wake-up, since POSIX lets a condition wait return without
  // a signal, and another waiter may have cleared it first.
  while (timeout == kWaitForever && !self.signalled) {
    wait_error = pthread_cond_wait(&self.condition, &self.mutex);
  }
  self.signalled = 0;
  const int unlock_error = pthread_mutex_unlock(&self.mutex);
  return wait_error || unlock_error ? kSystemError : kOk;
}
