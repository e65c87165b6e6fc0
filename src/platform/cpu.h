// The number of processors, and pinning the calling thread to some of them.
#pragma once

#include <velmora/types.h>

// The number of configured processors.
VELMORA_C_API int vktGetCPUCoreNum();

// Pins the calling thread to the CPUs of the mask: bit i is CPU i.
VELMORA_API void Set_Cpu_Model(uint32_t mask);

// Restores the affinity that the calling thread had before it was pinned, if it was.
VELMORA_API void Reset_Cpu_Model();
