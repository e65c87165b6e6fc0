// The ghost map: for each pixel, the frames that show something there which the reference does not.
#pragma once

#include <cstdint>

#include <velmora/types.h>

struct _tag_VTENVALE;

// Compares each frame, through the affine part of its 3 x 3 model, with the reference, and sets its
// bit in maps[0] where blurred luma or chroma differ by more than the threshold. That map has the
// frames' size, one zeroed 16-bit word a pixel, and a pitch counted in words; a null one is left
// alone. When the context's crop is active, only the crop is examined.
//
// Sets the context's big-zoom flag, and on a cancel its cancelled flag. Returns 0; 2 for a count or
// reference out of range, frames below 6 x 6, or frames that differ from frame 0 in size or, when
// that is 4:2:0, in format; 4 without memory or, with two frames or more, when frame 0 is not
// 4:2:0, which is found after the first poll; 5; or 6.
VELMORA_API int CalcGhostMap(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames, int count,
                             int reference, float** models, uint8_t threshold,
                             __tag_NOPX_OFFSCREEN** maps, __tag_rect* crop,
                             _tag_PROCESSCB* progress);

// 1 when the active crop is examined at full resolution: a side of it is less than 1 / 3.1 of the
// frames', and their centre window holds it with its margins. Else 0.
VELMORA_API int Big_Scale_DigitalZoom(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames,
                                      __tag_rect* crop);

// One worker, which takes frames from a queue until none is left.
struct _tag_GHOSTDETECTTHREAD;

// Takes a _tag_GHOSTDETECTTHREAD.
VELMORA_API void* thread_ghost_detect(void* record);
