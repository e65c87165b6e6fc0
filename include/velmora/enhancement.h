/* The VKT family: turns a burst of frames into one clean, sharp, zoomed photograph.
 *
 * Create a handle with VKT_Init, call VKT_Enhancement once for each photograph, and release the
 * handle with VKT_Uninit. A handle serves one call at a time. Results are the codes of types.h. */
#ifndef VELMORA_ENHANCEMENT_H_
#define VELMORA_ENHANCEMENT_H_

#include <velmora/types.h>

enum { VKT_MAX_FRAMES = 12 };

/* The strings are the library's constants. */
typedef struct _tag_VKT_VERSION {
  int32_t codebase;
  int32_t major;
  int32_t minor;
  int32_t build;
  const char* version;
  const char* date;
  const char* notice;
} _tag_VKT_VERSION;

/* The settings of one call. Start from VKT_GetDefaultParam. */
typedef struct _tag_VKT_PARAM {
  /* The frame that the others are aligned to. A value that names no frame, like the default of
   * -10, lets the library take the sharpest. Receives the index used. */
  int32_t reference_index;
  /* How much noise is removed: 0..10, default 4. Clamped in place. */
  int32_t strength_level;
  /* How much the result is sharpened: 0..35, default 8. Clamped in place. Sharpening brings back
   * noise too: five fused frames keep 0.7 of one frame's noise in a flat area at 8, half at 0. */
  int32_t sharpen_level;
  int32_t reserved0;
  /* The digital-zoom window. One that is not inside the frames, or not smaller than they are in
   * both directions, means the whole frame; so does the default of all 0. */
  __tag_rect crop;
  float reserved1;
  /* The burst's noise figure, default 400. From 800 on, the high-noise settings apply. Reset to
   * 400 by a call with an output above 23,068,672 pixels and a strength level up to 4. */
  float iso;
} _tag_VKT_PARAM;

/* A burst: 1 to 12 frames of one size and format. */
typedef struct _tag_VKT_INPUTINFO {
  int32_t frame_count;
  __tag_NOPX_OFFSCREEN* frame[VKT_MAX_FRAMES];
} _tag_VKT_INPUTINFO;

/* Fills the record and returns it; null gives null. */
VELMORA_C_API _tag_VKT_VERSION* VKT_GetVersion(_tag_VKT_VERSION* version);

/* Fills every field with its default; null gives 2. */
VELMORA_C_API int32_t VKT_GetDefaultParam(_tag_VKT_PARAM* param);

/* Creates a handle whose images and working memory come from `memory`, which must outlive it; a
 * few small objects come from the system heap in any case. With null, or a buffer of 16 bytes or
 * less, everything comes from the heap. The reserved pointers are not read.
 *
 * At most one handle with a buffer may exist at a time, and no call may be running while that one
 * is created or released: the matrices of every handle's calls come from its buffer.
 *
 * Returns 2 when `handle` is null, and 4 when there is no room for the handle itself. */
VELMORA_C_API int32_t VKT_Init(void* memory, int32_t memory_size, void* reserved0, void* reserved1,
                               void** handle);

/* Releases the handle and sets it to null. Null is ignored; what is not a handle gives 2. */
VELMORA_C_API int32_t VKT_Uninit(void** handle);

/* Enhances a burst into `output`, whose size is the size wanted and whose planes the host owns.
 *
 * Images. The frames and the output share one format: I420, NV12, NV21 or YUYV. Widths and heights
 * are even and at most 32767, and the frames all have one size; pitches may differ. The images do
 * not overlap.
 *
 * Zoom. The crop, or the whole frame, is scaled to fill the output, by a ratio of at most 16.5. The
 * ratios of width and height may differ by 0.15 with a crop and by 0.1 without. Outputs above
 * 23,068,672 pixels have no limit on the ratio.
 *
 * The frames are used up. Their luma inside the crop is overwritten, and YUYV frames are left in
 * another layout, which covers their row padding too, as does a YUYV output's. The descriptors are
 * rewritten during such a call, but come back as they were given, whatever the result.
 *
 * `callback` may be null; see VelmoraProgressCallback. No thread outlives the call, and the same
 * input always gives the same bytes.
 *
 * Returns
 *   0  the whole picture is written
 *   2  a null pointer, a bad handle, a frame count outside 1..12, or images that break the rules
 *      above or have a null plane, or a pitch shorter than a row or above 16 MiB
 *   3  a side, an aspect or a zoom ratio out of bounds
 *   4  the handle's buffer or the heap ran out (5 where that denied a stage its event)
 *   6  the callback answered non-zero, however briefly
 * After 2 or 3 no pixel has changed. After 4, 5 or 6 the output is unfinished and the frames may be
 * used up. The handle serves the next call in every case. */
VELMORA_C_API int32_t VKT_Enhancement(void* handle, _tag_VKT_INPUTINFO* input,
                                      __tag_NOPX_OFFSCREEN* output, _tag_VKT_PARAM* param,
                                      VelmoraProgressCallback callback, void* user_data);

/* Fuses at most `count` frames of a burst, the sharpest ones. Clamped to 4..12; 5 until it is set.
 * A null handle gives 2. */
VELMORA_C_API int32_t VKT_Set_FusionNum(void* handle, int32_t count);

/* Does no work: VKT_Enhancement needs no preparation. A null handle or input gives 2. */
VELMORA_C_API int32_t VKT_Preprocess(void* handle, _tag_VKT_INPUTINFO* input, int32_t reserved,
                                     _tag_VKT_PARAM* param);

/* There is no GPU code: these build and store nothing. They return 0, or 2 for a null binary. */
VELMORA_C_API int32_t VKT_BuildCLKernelBin(void);
VELMORA_C_API int32_t VKT_SetCLKernelBin(const void* binary);

#ifdef __cplusplus
/* Pins the calling thread, and so the workers of its calls, to the CPUs of the mask (bit i is CPU
 * i); the reset restores the affinity that it had before it was first pinned. Both return 0. Their
 * symbols are C++ ones; from C, call VTN_Set_Cpu_Model and VTN_Reset_Cpu_Model. */
VELMORA_API int32_t VKT_Set_Cpu_Model(uint32_t mask);
VELMORA_API int32_t VKT_Reset_Cpu_Model();
#endif

#endif /* VELMORA_ENHANCEMENT_H_ */
