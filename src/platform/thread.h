// Starting and joining a POSIX thread. The stages go through workers.h.
#pragma once

#include <pthread.h>

#include <velmora/types.h>

namespace velmora {

using Thread = pthread_t;  // 0 stands for no thread
using ThreadEntry = void* (*)(void*);

}  // namespace velmora

// Runs entry(argument) on a new thread. Returns 0 when the entry is null or no thread can start.
VELMORA_C_API velmora::Thread vktMThreadCreate(velmora::ThreadEntry entry, void* argument);

// Two names for one operation: waits for the thread, if there is one, to end. Always 0.
VELMORA_C_API int vktMThreadExit(velmora::Thread thread);
VELMORA_C_API int vktMThreadDestory(velmora::Thread thread);
