// Histogram equalisation.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Maps each value to 255 times the share of the non-zero pixels that are no brighter. An image of
// zeros leaves dst untouched. src is 8UC1, and may be dst; of any other type it is reported and
// taken as rows of bytes.
VELMORA_API void histogramEqualize(InArr src, OutArr dst);

}  // namespace ivx
