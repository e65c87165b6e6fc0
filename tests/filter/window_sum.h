// The sum of a square window, written the obvious way.
#pragma once

#include <cstdint>

namespace velmora::test {

template <class Sample>
int64_t sum_around(int x, int y, int radius, Sample sample) {
  int64_t sum = 0;
  for (int v = y - radius; v <= y + radius; ++v) {
    for (int u = x - radius; u <= x + radius; ++u) sum += sample(u, v);
  }
  return sum;
}

}  // namespace velmora::test
