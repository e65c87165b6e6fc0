/*
 * Spreads the grey levels of an 8-bit image over the full range through a lookup table built from
 * cumulative pixel counts, leaving black pixels out of the statistics.
 */
#include "kpr/imgproc/hist.h"

#include <array>
#include <cstdint>
#include <numeric>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::histogramEqualize(ivx::InArr, ivx::OutArr)",
                     "src/Modules/imgproc/src/hist", 6};
constexpr int kLevels = 256;

// For each level, how many pixels are above 0 and no brighter than it.
std::array<size_t, kLevels> ranks_of(Plane<const uint8_t> image) {
  std::array<size_t, kLevels> counts{};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) ++counts[image.row(y)[x]];
  }
  // Dropping the zeros pins level 0 to 0. For pixels 0, 10, 10, 200 the ranks are 2 at level 10
  // and 3 at level 200, so the scale is 85 and the levels become 170 and 255.
  counts[0] = 0;
  std::partial_sum(counts.begin(), counts.end(), counts.begin());
  return counts;
}

}  // namespace

void histogramEqualize(InArr src, OutArr dst) {
  reporting_exceptions(kSite, [&] {
    const Mat source = src.getMat();
    check(source.type() == CV_8UC1 && !source.empty(), "src.type() == TYPE_8U && !src.empty()",
          kSite);
    const auto input = plane_of<const uint8_t>(source);
    const auto ranks = ranks_of(input);
    // An all-black image ends here, before the division by zero below and before dst is touched.
    if (ranks.back() == 0) return;

    const double scale = 255.0 / ranks.back();
    std::array<uint8_t, kLevels> table;
    for (int i = 0; i < kLevels; ++i) table[i] = saturate<uint8_t>(round_to_int(scale * ranks[i]));

    const Mat destination = output_matrix(dst, source.size(), source.type());
    const auto output = plane_of<uint8_t>(destination);
    for (int y = 0; y < output.height; ++y) {
      for (int x = 0; x < output.width; ++x) output.row(y)[x] = table[input.row(y)[x]];
    }
  });
}

}  // namespace ivx
