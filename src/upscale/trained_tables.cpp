#include "upscale/trained_tables.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "the tables' files are little-endian");

// The assembler takes a file in as it stands; the build tells it where to look.
// clang-format off
#define VELMORA_EMBED(name, file)        \
  asm(".pushsection .rodata\n"           \
      ".balign 16\n"                     \
      ".global " #name "\n"              \
      ".type " #name ", %object\n"       \
      #name ": .incbin \"" file "\"\n"   \
      ".size " #name ", . - " #name "\n" \
      ".popsection")
// clang-format on

VELMORA_EMBED(sr_param_data, "filters_2x.bin");
VELMORA_EMBED(sr_param_data_3x_13, "filters_3x.bin");
VELMORA_EMBED(sr_param_data_4x_13, "filters_4x.bin");

void TrainData_File2Array_2x() {}
void TrainData_File2Array_3x() {}
void TrainData_File2Array_4x() {}
