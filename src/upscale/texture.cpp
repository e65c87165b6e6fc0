#include "upscale/texture.h"

#include <bit>
#include <cstring>

#include "platform/result.h"

using namespace velmora;

namespace {

// A word holds 8 columns, a byte each, the leftmost lowest. No count exceeds 25, so none carries.
using Columns = uint64_t;
static_assert(std::endian::native == std::endian::little);

constexpr Columns kEveryByte = 0x0101010101010101;
constexpr Columns kBytesToBits = 0x0102040810204080;  // gathers each byte's bit 0 in the top byte
constexpr int kMinMarks = 6;

Columns load_columns(const uint8_t* marks) {
  Columns columns;
  std::memcpy(&columns, marks, sizeof columns);
  return columns;
}

// A bit for each of the 8 pixels from `marks` on: whether it is marked, in a crowded window.
unsigned crowded_marks(const uint8_t* marks, std::ptrdiff_t pitch) {
  const Columns centres = load_columns(marks);
  if (!centres) return 0;

  Columns left = 0, right = 0;  // the sums of the five rows, 2 columns to either side
  for (int dy = -2; dy <= 2; ++dy) {
    left += load_columns(marks + dy * pitch - 2);
    right += load_columns(marks + dy * pitch + 2);
  }
  // The sums between them come from both words, which agree where they overlap.
  Columns counts = 0;
  for (int dx = 0; dx <= 4; ++dx) counts += left >> 8 * dx | right << 8 * (4 - dx);

  const Columns crowded = (counts + (128 - kMinMarks) * kEveryByte) >> 7 & centres;
  return static_cast<unsigned>(crowded * kBytesToBits >> 56);
}

}  // namespace

int Orvanth_nX_TextureStripe(const UpscaleRun& run, int first, int end) {
  const int groups = texture_groups(run.source.width);
  end = std::min(end, run.source.height - kTextureMargin);
  for (int y = std::max(first, kTextureMargin); y < end; ++y) {
    const uint8_t* marks = run.edges.row(y) + kTextureMargin;
    uint8_t* above = run.texture.row(y - 1) + 1;
    uint8_t* level = run.texture.row(y) + 1;
    uint8_t* below = run.texture.row(y + 1) + 1;
    for (int g = 0; g < groups; ++g) {
      const unsigned bits = crowded_marks(marks + 8 * g, run.edges.pitch);
      above[g] |= bits;
      level[g - 1] |= bits << 7;
      level[g] |= bits >> 1 | bits | bits << 1;
      level[g + 1] |= bits >> 7;
      below[g] |= bits;
    }
  }
  return kOk;
}
