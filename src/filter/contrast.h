// Changing a plane's contrast around its own mean.
#pragma once

#include <velmora/types.h>

// The level is held to -255..255: -255 makes the plane flat, 0 leaves it, 128 doubles the contrast
// and 255 splits it into black and white. A null `dst` means in place; a null `src` does nothing.
VELMORA_C_API void ContrastEnhancement_C1(uint8_t* src, int width, int height, int src_pitch,
                                          uint8_t* dst, int dst_pitch, int level);
