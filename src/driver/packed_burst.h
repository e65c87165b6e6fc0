// Serving a packed 4:2:2 burst: for one call, the host's descriptors describe two-plane images that
// lie in the same buffers, and the context keeps the originals.
#pragma once

#include <velmora/enhancement.h>

#include "context/context.h"

// Converts packed frames in place, and rewrites their descriptors and a packed output's. Returns 2
// when only some frames are packed, and 4 without memory; the descriptors are then as they were.
VELMORA_API int vktInput_Img_Color_Convert(void* memory, _tag_VTENVALE* context,
                                           _tag_VKT_INPUTINFO* input, __tag_NOPX_OFFSCREEN* output);

// Packs the result and restores the output's descriptor; a failure leaves both as they are.
VELMORA_API int vktDst_Img_Color_InvConvert(void* memory, _tag_VTENVALE* context,
                                            __tag_NOPX_OFFSCREEN* output);

// Frees the descriptors' backups.
VELMORA_API void vktRelease_Bak_Img(void* memory, _tag_VTENVALE* context);

namespace velmora {

// Gives the host every descriptor back that has a backup, and frees the backups.
void restore_descriptors(Context& context, const _tag_VKT_INPUTINFO& input, Image& output);

}  // namespace velmora
