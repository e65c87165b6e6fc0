/* The VOR family: enlarges a single image with learned filters. It is callable from C++ only.
 *
 * Create a handle for a pair of sizes, run it on any number of images, and release it. A handle
 * serves one call at a time; a run uses the calling thread and seven more, and cannot be cancelled.
 * `memory` is a manager of memory.h, or null for the system heap.
 *
 * The top-left pixels are aligned: at a factor of s, source pixel (x, y) lands on (s x, s y).
 * Textured luma goes through the learned filters, other luma through a cubic interpolation, and
 * the chroma of I420, NV12 and NV21 through a bilinear one. Of a source in any other format, only
 * plane 0 is read, as luma, and only plane 0 is written.
 *
 * A run gives 2, and writes nothing, for a null argument, a size that is not the handle's, a null
 * plane, a pitch shorter than its row or above 16 MiB, or a destination whose chroma is not laid
 * out as the source's. After 3 (a side above 65536 on its way through the bilinear resizer) or 4,
 * the destination is unfinished, and the handle stays usable. The two images must not overlap. */
#ifndef VELMORA_UPSCALER_H_
#define VELMORA_UPSCALER_H_

#include <velmora/types.h>

/* Must be given, but is not read. The library itself passes 0.5 in both fields. */
typedef struct _tag_VOR_PARAM {
  float reserved0;
  float reserved1;
} _tag_VOR_PARAM;

#ifdef __cplusplus

/* A handle for any pair of sizes. Where the width grows, the source is enlarged 2, 3 or 4 times and
 * then, unless that is the size wanted, resampled bilinearly. Where it does not grow, or where the
 * source has fewer than 16 rows or 9 columns, the source is only resampled.
 * Returns 2 for a null `handle` or a size that is not positive, 4 without memory, and what
 * VOR_InitOrvanth_nX returns for a source that is to be enlarged. A failure leaves *handle alone.
 */
VELMORA_API int32_t VOR_InitOrvanth(void* memory, void** handle, long format, long src_width,
                                    long src_height, long dst_width, long dst_height);

/* Besides the handle's size, a destination may have any size that is narrower or lower than the
 * source; the source is then resampled bilinearly. */
VELMORA_API int32_t VOR_Orvanth(void* handle, __tag_NOPX_OFFSCREEN* src, __tag_NOPX_OFFSCREEN* dst,
                                _tag_VOR_PARAM* param);

/* Frees the handle and clears *handle. Null in either place is ignored. */
VELMORA_API void VOR_UninitOrvanth(void** handle);

/* A handle for the whole factor (dst_width + 8) / src_width, in both directions. The enlarged image
 * is cut off where the destination is smaller; where that is larger, its last column or row
 * repeats. Returns 2 for a null `handle`, 4 without memory, and 3 unless the factor is 2, 3 or 4,
 * the format is I420, NV12, NV21 or GREY, the heights are positive, and the source is more than 8
 * pixels wide and has even sides. A failure leaves *handle alone. */
VELMORA_API int32_t VOR_InitOrvanth_nX(void* memory, void** handle, int format, int src_width,
                                       int src_height, int dst_width, int dst_height);

VELMORA_API int32_t VOR_Orvanth_nX(void* handle, __tag_NOPX_OFFSCREEN* src,
                                   __tag_NOPX_OFFSCREEN* dst, _tag_VOR_PARAM* param);

/* Frees the handle and clears *handle. Null in either place is ignored. */
VELMORA_API void VOR_UninitOrvanth_nX(void** handle);

#endif /* __cplusplus */

#endif /* VELMORA_UPSCALER_H_ */
