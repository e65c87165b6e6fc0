#include "kpr/features2d/fixed_exp.h"

namespace ivx {
namespace {

constexpr int kOne = 1 << 15;

// e^-n and e^(-n / 10) in Q15, rounded down.
constexpr unsigned kCoarse[12] = {32768, 12054, 4434, 1631, 600, 220, 81, 29, 10, 4, 1, 0};
constexpr unsigned kFine[41] = {
    32768, 29649, 26828, 24275, 21965, 19874, 17983, 16272, 14723, 13322, 12054, 10907, 9869, 8930,
    8080,  7311,  6615,  5986,  5416,  4901,  4434,  4012,  3630,  3285,  2972,  2689,  2433, 2202,
    1992,  1803,  1631,  1476,  1335,  1208,  1093,  989,   895,   810,   733,   663,   600};

// The table at a position in Q15, with weights of 13 bits.
unsigned interpolate(const unsigned* table, int position) {
  const int i = position >> 15;
  const unsigned weight = ((i + 1) << 13) - (position >> 2);
  return table[i + 1] + ((weight * (table[i] - table[i + 1])) >> 13);
}

}  // namespace

unsigned fixedExp(int x) {
  if (x > 0 || x <= -11 * kOne) return 0;
  return x <= -4 * kOne ? interpolate(kCoarse, -x) : interpolate(kFine, -x * 10);
}

}  // namespace ivx
