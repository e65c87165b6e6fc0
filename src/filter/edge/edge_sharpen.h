// Sharpening across edges, without overshoot. A pixel is sharpened along its column and along its
// row, each within the range of its neighbours there, and takes more of the one with the steeper
// gradient. The outermost four rows and columns are copied.
#pragma once

#include <velmora/types.h>

#include "platform/plane.h"
#include "platform/work_queue.h"

// Sharpens the 4 x 4 blocks that CalcEdgeMap finds on an edge. With `amount` 1 a value moves by
// twice its distance from its neighbours' weighted mean. The mask, if any, has a value for each
// pixel: 0 keeps the source, and from 64 on it has no effect. Returns 0, 3 when `dst` is null or
// the source, 4 when the map cannot be built, 5 without an event, and 6, with rows possibly
// unwritten, when cancelled.
VELMORA_C_API int SharpenEdge_C1_S4_Edgemap(void* memory, const uint8_t* src, int width, int height,
                                            int src_pitch, uint8_t* dst, int dst_pitch,
                                            __tag_NOPX_OFFSCREEN* mask, int edge_threshold,
                                            float amount, _tag_PROCESSCB* progress);

// Sharpens the pixels whose neighbours on either axis differ by more than the threshold, within the
// range of the samples two and four away. Returns as above, but needs no memory.
VELMORA_C_API int SharpenEdge_C1_S4_Dst(const uint8_t* src, int width, int height, int src_pitch,
                                        uint8_t* dst, int dst_pitch, int gradient_threshold,
                                        float amount, _tag_PROCESSCB* progress);

// Writes to `out` what the edge-map sharpener makes of the pixel at `p`, with a gain in Q15.
// `column` indexes the mask's row, if there is one; pitch2 .. pitch4 are multiples of the pitch.
VELMORA_API void SharpenEdge_C1_S4_Pixel(const uint8_t* p, uint8_t* out, int column, int pitch,
                                         int pitch2, int pitch3, int pitch4,
                                         const uint8_t* mask_row, int gain);

// A worker of the edge-map sharpener. It polls after each chunk.
struct _tag_SHARPENEDGETHREAD {
  int result = VELMORA_OK;
  velmora::Plane<const uint8_t> source;
  velmora::Plane<uint8_t> destination;
  velmora::Plane<const uint8_t> edge_map;
  const __tag_NOPX_OFFSCREEN* mask;
  int gain;
  velmora::WorkQueue* chunks;
  const _tag_PROCESSCB* progress;

  int run() const;
};

// A worker of the gradient sharpener. It polls as it takes each chunk.
struct _tag_SHARPENEDGEDSTTHREAD {
  int result = VELMORA_OK;
  velmora::Plane<const uint8_t> source;
  velmora::Plane<uint8_t> destination;
  int threshold;
  int gain;
  velmora::RowChunks* chunks;
  const _tag_PROCESSCB* progress;

  int run() const;
};

VELMORA_API void* thread_image_sharpen_c1_s4_edgemap(void* job);
VELMORA_API void* thread_image_sharpen_c1_s4_dst(void* job);
