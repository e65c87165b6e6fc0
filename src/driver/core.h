// The enhancement core: from a checked burst to one image, by the road that its frames allow.
#pragma once

#include <velmora/enhancement.h>

#include "context/context.h"

// Chooses the reference, keeps the frames worth fusing, and writes the crop into the destination,
// which is the host's output or an intermediate in the frames' format. The entry has set up the
// context. Returns 2 for a null pointer, 3 for a destination of another aspect than the crop's or
// one that is a frame of a longer burst, 6 on a cancel, else the first failure of a stage.
VELMORA_API int vktEnhancement(void* handle, _tag_VKT_INPUTINFO* input,
                               __tag_NOPX_OFFSCREEN* destination, _tag_VKT_PARAM* param,
                               VelmoraProgressCallback callback, void* user_data);
