#include <algorithm>

#include "kpr/core/check.h"
#include "kpr/core/types.h"

using namespace velmora;

namespace ivx {

TermCriteria& TermCriteria::check(int defaultIters, double defaultEps, int maxIters,
                                  double maxEps) {
  constexpr Site kSite{"ivx::TermCriteria& ivx::TermCriteria::check(int, double, int, double)",
                       "src/Modules/core/src/numeric", 1};
  if (type & ~(COUNT | EPS)) report(StsBadArg, "Unknown type of term criteria", kSite);

  if (type & COUNT) {
    if (maxCount <= 0) {
      report(StsBadArg, "Iterations flag is set and maximum number of iterations is <= 0", kSite);
    }
    maxCount = maxCount < 0 ? 0 : std::min(maxCount, maxIters);
  } else {
    maxCount = defaultIters;
  }

  if (type & EPS) {
    if (epsilon < 0) report(StsBadArg, "Accuracy flag is set and epsilon is < 0", kSite);
    epsilon = epsilon < 0 ? 0 : std::min(epsilon, maxEps);
  } else {
    epsilon = defaultEps;
  }

  if (!(type & (COUNT | EPS))) {
    report(StsBadArg,
           "Neither accuracy nor maximum iterations number flags are set in criteria type", kSite);
  }
  return *this;
}

// One binary digit of the root for each two of the argument, from the top.
int sqrt32u(int x) {
  auto rest = static_cast<uint32_t>(x);
  uint32_t root = 0;
  for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
    const uint32_t trial = root + bit;
    root >>= 1;
    if (rest >= trial) {
      rest -= trial;
      root += bit;
    }
  }
  return static_cast<int>(root);
}

}  // namespace ivx
