#include <algorithm>
#include <cstdint>
#include <tuple>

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

bool in_raster_order(const Entry& a, const Entry& b) {
  return std::tie(a.row, a.column, a.index) < std::tie(b.row, b.column, b.index);
}

// The points of each strip of rows, from left to right. The list may be in any order: after a cut
// to the strongest it is no longer in FAST's.
class StripIndex {
 public:
  StripIndex(const KeyPointList& keypoints, int rows)
      : rows_(rows), strips_(rows / kStripRows + 1) {
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      const Entry entry = entry_of(keypoints, i);
      if (holds(entry)) strips_[entry.row / kStripRows].push_back(entry);
    }
    for (vector<Entry>& strip : strips_) std::ranges::sort(strip, {}, &Entry::column);
  }

  // Lists the points within `radius` of this one in x and y, itself included.
  void find_near(const Entry& point, int64_t radius, vector<Entry>& near) const {
    near.clear();
    if (!holds(point)) return;
    const int64_t top = std::max<int64_t>(point.row - radius, 0);
    const int64_t bottom = std::min<int64_t>(point.row + radius, rows_ - 1);
    for (int64_t i = top / kStripRows; i <= bottom / kStripRows; ++i) {
      const vector<Entry>& strip = strips_[i];
      auto other = std::ranges::lower_bound(strip, point.column - radius, {}, &Entry::column);
      for (; other != strip.end() && other->column <= point.column + radius; ++other) {
        if (other->row >= top && other->row <= bottom) near.push_back(*other);
      }
    }
  }

 private:
  static constexpr int kStripRows = 32;

  bool holds(const Entry& entry) const { return entry.row >= 0 && entry.row < rows_; }

  int rows_;
  vector<vector<Entry>> strips_;
};

// A point suppresses its neighbours in raster order until a stronger one turns up. True if none
// does.
bool prevails(const Entry& point, const vector<Entry>& near, vector<uint8_t>& suppressed) {
  const Entry* stronger = nullptr;
  for (const Entry& other : near) {
    if (other.response > point.response && (!stronger || in_raster_order(other, *stronger))) {
      stronger = &other;
    }
  }
  for (const Entry& other : near) {
    if (!stronger || in_raster_order(other, *stronger)) suppressed[other.index] = true;
  }
  return !stronger;
}

}  // namespace

void local_non_maximal_suppression(KeyPointList& keypoints, const Mat& image, int window) {
  reporting_exceptions(kSite, [&] {
    const StripIndex index(keypoints, std::max(image.rows, 0));
    vector<uint8_t> suppressed(keypoints.size());
    vector<Entry> near;
    int kept = 0;
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      if (suppressed[i]) continue;
      const Entry point = entry_of(keypoints, i);
      index.find_near(point, window >> 1, near);
      if (prevails(point, near, suppressed)) keypoints[kept++] = keypoints[i];
    }
    keypoints.resize(kept);
  });
}

}  // namespace ivx
