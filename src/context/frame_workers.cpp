/*
 * Tabulates the workers per frame count: five frames get 3, seven get 4.
 */
#include "context/frame_workers.h"

const int32_t ThreadsMap[VKT_MAX_FRAMES + 1] = {0, 1, 2, 3, 4, 3, 3, 4, 4, 4, 4, 4, 4};
