#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>

#include "kpr/core/check.h"
#include "kpr/features2d/keypoint_filter.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::local_non_maximal_suppression(ivx::KeyPointList&, ivx::Mat&, int)",
                     "src/Modules/features2d/src/keypoint", 1};

struct Entry {
  int row;
  int column;
  int response;
  int index;  // in the list
};

Entry entry_of(const KeyPointList& keypoints, int index) {
  const KeyPoint& point = keypoints[index];
  return {truncate_to_int(point.pt.y), truncate_to_int(point.pt.x), truncate_to_int(point.response),
          index};
}

// The points of each row, from left to right. The list may be in any order: after a cut to the
// strongest it is no longer in FAST's.
class RowIndex {
 public:
  RowIndex(const KeyPointList& keypoints, int rows) : rows_(rows), starts_(rows + 1) {
    const int count = static_cast<int>(keypoints.size());
    for (int i = 0; i < count; ++i) {
      if (const Entry entry = entry_of(keypoints, i); holds(entry)) ++starts_[entry.row];
    }
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    entries_.resize(starts_.back());
    for (int i = count - 1; i >= 0; --i) {
      if (const Entry entry = entry_of(keypoints, i); holds(entry)) {
        entries_[--starts_[entry.row]] = entry;
      }
    }
    for (int y = 0; y < rows; ++y) {
      std::ranges::sort(row(y), {}, [](const Entry& e) { return std::pair(e.column, e.index); });
    }
  }

  // Marks the neighbours of a point, in raster order, until a stronger one turns up. True if none.
  bool prevails(const Entry& point, int64_t radius, vector<uint8_t>& suppressed) {
    if (!holds(point)) return true;
    const int64_t bottom = std::min<int64_t>(point.row + radius, rows_ - 1);
    for (int y = std::max<int64_t>(point.row - radius, 0); y <= bottom; ++y) {
      const std::span<Entry> others = row(y);
      auto other = std::ranges::lower_bound(others, point.column - radius, {}, &Entry::column);
      for (; other != others.end() && other->column <= point.column + radius; ++other) {
        if (other->response > point.response) return false;
        suppressed[other->index] = true;
      }
    }
    return true;
  }

 private:
  bool holds(const Entry& entry) const { return entry.row >= 0 && entry.row < rows_; }
  std::span<Entry> row(int y) {
    return {entries_.data() + starts_[y], entries_.data() + starts_[y + 1]};
  }

  int rows_;
  vector<int> starts_;
  vector<Entry> entries_;
};

}  // namespace

void local_non_maximal_suppression(KeyPointList& keypoints, const Mat& image, int window) {
  reporting_exceptions(kSite, [&] {
    RowIndex index(keypoints, std::max(image.rows, 0));
    vector<uint8_t> suppressed(keypoints.size());
    int kept = 0;
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      if (!suppressed[i] && index.prevails(entry_of(keypoints, i), window >> 1, suppressed)) {
        keypoints[kept++] = keypoints[i];
      }
    }
    keypoints.resize(kept);
  });
}

}  // namespace ivx
