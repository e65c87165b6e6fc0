/* The VTN family: the digital-zoom face of the library.
 *
 * Each function does what its VKT twin in enhancement.h does, and the handles are the same. Only
 * the records and their defaults differ, and nothing is written back into them. */
#ifndef VELMORA_ZOOM_H_
#define VELMORA_ZOOM_H_

#include <velmora/enhancement.h>

typedef struct _tag_VTN_PARAM {
  int32_t reference_index; /* default -10: the sharpest frame */
  int32_t strength_level;  /* 0..10, default 6 */
  int32_t sharpen_level;   /* 0..35, default 4 */
  int32_t reserved0;
  int32_t iso; /* default 400 */
  int32_t reserved1;
  __tag_rect crop; /* default all 0: the whole frame */
  int32_t reserved2;
} _tag_VTN_PARAM;

typedef struct _tag_VTN_INPUTINFO {
  int32_t reserved;
  int32_t frame_count;
  __tag_NOPX_OFFSCREEN* frame[VKT_MAX_FRAMES];
} _tag_VTN_INPUTINFO;

VELMORA_C_API _tag_VKT_VERSION* VTN_GetVersion(_tag_VKT_VERSION* version);
VELMORA_C_API int32_t VTN_GetDefaultParam(_tag_VTN_PARAM* param);
VELMORA_C_API int32_t VTN_Init(void* memory, int32_t memory_size, void* reserved0, void* reserved1,
                               void** handle);
VELMORA_C_API int32_t VTN_Uninit(void** handle);
VELMORA_C_API int32_t VTN_Enhancement(void* handle, _tag_VTN_INPUTINFO* input,
                                      __tag_NOPX_OFFSCREEN* output, _tag_VTN_PARAM* param,
                                      VelmoraProgressCallback callback, void* user_data);
VELMORA_C_API int32_t VTN_Set_FusionNum(void* handle, int32_t count);
VELMORA_C_API int32_t VTN_Set_Cpu_Model(uint32_t mask);
VELMORA_C_API int32_t VTN_Reset_Cpu_Model(void);
VELMORA_C_API int32_t VTN_BuildCLKernelBin(void);
VELMORA_C_API int32_t VTN_SetCLKernelBin(const void* binary);

/* Unlike its twin, this also gives 2 for a null `param`. */
VELMORA_C_API int32_t VTN_PreProcess(void* handle, _tag_VTN_INPUTINFO* input, int32_t reserved,
                                     _tag_VTN_PARAM* param);

#endif /* VELMORA_ZOOM_H_ */
