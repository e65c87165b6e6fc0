// Aligning every frame of a burst to its reference.
#pragma once

#include <cstdint>

#include "context/context.h"
#include "platform/progress.h"
#include "platform/work_queue.h"

class ImageAlignment;

// Finds, from the luma, the models that map the reference's coordinates to each other frame's.
// With blocks_per_side 1 it writes nine floats to the frame's entry of global_models; with g of 6
// or 12, g x g x 9 to its entry of block_models. A frame that cannot be followed gets the identity.
// The frame's status becomes kLargeShift or kHugeShift where that applies, and is otherwise left.
// `crop` counts only when the context says that it is active.
//
// Returns 2 for bad arguments, 4 without memory, 5 without an event, and 6, setting the context's
// cancelled flag, for a cancel before the workers start. A later cancel stops the workers and is
// left for the next stage's poll to report; frames that were not reached stay untouched.
VELMORA_API int Do_Multi_Images_Alignment(_tag_VTENVALE* ctx, __tag_NOPX_OFFSCREEN* const* frames,
                                          float* const* global_models, int blocks_per_side,
                                          float* const* block_models, int count, int32_t* status,
                                          int ref_index, const __tag_rect* crop,
                                          const _tag_PROCESSCB* progress);

// One worker's view of the call.
struct Alignment_Worker_Args {
  int worker = 0;
  int result = 0;
  int count = 0;
  int ref_index = 0;
  __tag_NOPX_OFFSCREEN* const* frames = nullptr;
  int32_t* status = nullptr;
  ImageAlignment* alignment = nullptr;
  float* const* global_models = nullptr;
  int blocks_per_side = 0;
  float* const* block_models = nullptr;
  ivx::Mat* working_models = nullptr;
  const __tag_rect* crop = nullptr;
  _tag_VTENVALE* ctx = nullptr;
  velmora::WorkQueue* next_frame = nullptr;  // counts the frames but for the reference
  const _tag_PROCESSCB* progress = nullptr;

  int run() const;
};

// Takes an Alignment_Worker_Args, and aligns frames until none is left, one fails, or the callback,
// polled after each, asks to stop.
VELMORA_API void* thread_image_alignment(void* arguments);

// Aligns one frame to the prepared reference, and writes its status and whichever of the two
// outputs blocks_per_side selects. The working model comes in as a row of nine floats for each
// block, holding the identity. Returns 4 or 5, with nothing written, as Image_Feature_Alignment.
VELMORA_API int image_alignment_one_frame(
    void* memory, _tag_VTENVALE* ctx, ImageAlignment* alignment, const __tag_NOPX_OFFSCREEN* frame,
    int frame_index, const __tag_rect* crop, float* global_model, int blocks_per_side,
    float* block_models, ivx::Mat& working_model, int32_t* status, const _tag_PROCESSCB* progress);
