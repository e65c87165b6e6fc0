/*
 * Wraps POSIX thread creation and joining so that a failed start yields 0, which the join
 * functions then skip.
 */
#include "platform/thread.h"

#include "platform/result.h"

using namespace velmora;

Thread vktMThreadCreate(ThreadEntry entry, void* argument) {
  Thread thread{};
  return entry && pthread_create(&thread, nullptr, entry, argument) == 0 ? thread : Thread{};
}

int vktMThreadExit(Thread thread) { return vktMThreadDestory(thread); }

int vktMThreadDestory(Thread thread) {
  if (thread) pthread_join(thread, nullptr);
  return kOk;
}
