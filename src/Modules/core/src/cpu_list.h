// The kernel's notation for a set of CPUs, such as "0-3,6".
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora {

// The number of CPUs in the list, at least 1.
inline int count_listed_cpus(const char* list) {
  int count = 0;
  for (const char* item = list;; ++item) {
    const size_t length = std::strcspn(item, ",");
    int first = 0;
    int last = 0;
    if (std::memchr(item, '-', length)) std::sscanf(item, "%d-%d", &first, &last);
    count += last - first + 1;
    item += length;
    if (*item == '\0') return std::max(count, 1);
  }
}

}  // namespace velmora
