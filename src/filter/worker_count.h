// How many workers a filter runs on.
#pragma once

#include <algorithm>

namespace velmora {

inline constexpr int kMaxFilterWorkers = 8;

constexpr int filter_workers(int threads) { return std::clamp(threads, 1, kMaxFilterWorkers); }

}  // namespace velmora
