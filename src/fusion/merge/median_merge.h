// The median shift-and-add merge: every frame is resampled to the output, and each pixel takes the
// median of those that show no ghost there.
#pragma once

#include "context/context.h"
#include "platform/work_queue.h"

// One worker's share. All but the slice and the scratch is common to the workers.
struct _tag_MEDIANMERGER {
  _tag_VTENVALE* context;
  int count;
  int reference;
  float scale_x;  // output pixels to a frame pixel
  float scale_y;
  velmora::WorkQueue* bands;
  int slice_rows;
  __tag_NOPX_OFFSCREEN** ghost_maps;
  __tag_NOPX_OFFSCREEN** frames;
  float** models;
  __tag_NOPX_OFFSCREEN slice;
  __tag_NOPX_OFFSCREEN* output;
  uint8_t* scratch;
  __tag_rect* crop;  // null for none
  _tag_PROCESSCB* progress;
  int result = velmora::kOk;

  int run();
};

// Merges the crop of 1 to 12 frames (null or all zero: the whole frames) into the output, on 1 to 8
// threads. Of each frame's 3 x 3 model, from the reference to that frame, the affine part is used.
// ghost_maps[0] is the map of CalcGhostMap; null means no ghosts. It polls before each of 32 bands
// and at the end. Returns 0, 2 or 3 for images or a crop that cannot be merged, 4, 5, or 6, which
// also sets the context's cancelled flag.
VELMORA_C_API int DoMedianShiftAdd(_tag_VTENVALE* context, __tag_NOPX_OFFSCREEN** frames, int count,
                                   float** models, __tag_NOPX_OFFSCREEN** ghost_maps, int reference,
                                   __tag_NOPX_OFFSCREEN* output, __tag_rect* crop, int workers,
                                   _tag_PROCESSCB* progress);

// Takes a _tag_MEDIANMERGER, and merges bands until none is left.
VELMORA_API void* thread_median_merging(void* record);

// Writes the output rows first_row .. end_row - 1, `slice_rows` at a time. All three are even.
VELMORA_API void MedianShiftAdd_Refion(int reference, int first_row, int end_row, int slice_rows,
                                       _tag_MEDIANMERGER* record, uint8_t* scratch,
                                       __tag_rect* crop);
