// Preparing a burst's frames on threads of their own while later ones still arrive. The enhancement
// uses the results when the context's preprocess switch is on; nothing in the library turns it on.
#pragma once

#include <velmora/enhancement.h>

#include "context/context.h"

// Starts a worker that converts frame `index` if it is packed, builds its pyramid and scores it.
// Returns 2 for an index that names no frame, and 4 when memory or the thread cannot be had.
VELMORA_API int vktdo_tenvale_preprocess(_tag_VTENVALE* context, _tag_VKT_INPUTINFO* input,
                                         int index);

// Joins the workers of the first `count` frames and frees their arguments. 2 for a null context.
VELMORA_API int vktWait_VKT_PreProcess(_tag_VTENVALE* context, int count);

// Takes a velmora::PreprocessArguments, and leaves 0, 2 or 4 in it.
VELMORA_API void* thread_tenvale_preprocess(void* arguments);
