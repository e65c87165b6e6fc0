// The learned filters, laid out as FilterBank says. tables/README.md tells where they come from.
#pragma once

#include <velmora/types.h>

#include "upscale/filter_bank.h"

VELMORA_C_API const int16_t sr_param_data[velmora::FilterBank<2>::kEntries];
VELMORA_C_API const int16_t sr_param_data_3x_13[velmora::FilterBank<3>::kEntries];
VELMORA_C_API const int16_t sr_param_data_4x_13[velmora::FilterBank<4>::kEntries];

// These do nothing: the tables are compiled in.
VELMORA_API void TrainData_File2Array_2x();
VELMORA_API void TrainData_File2Array_3x();
VELMORA_API void TrainData_File2Array_4x();
