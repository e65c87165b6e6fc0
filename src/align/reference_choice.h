// Choosing the frame that the others are aligned to.
#pragma once

#include "context/context.h"

// Scores the burst into the context, unless the preprocess workers have, and names the sharpest and
// the weakest of the usable frames, the first on a tie. Among four frames or fewer, a weakest that
// comes within 15 % of the sharpest is given as -1. Either output may be null. Returns 2 for a
// count outside 1..12, and 4 without memory.
VELMORA_API int vktRefImageSelect(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames, int count,
                                  int* reference, int* weakest);

VELMORA_API void* thread_variance_compuate(void* job);
