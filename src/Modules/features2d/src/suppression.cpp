#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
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
class Contest {
 public:
  Contest(const KeyPointList& keypoints, int rows, int radius)
      : rows_(rows), radius_(radius), strips_(rows / kStripRows + 1), lost_(keypoints.size()) {
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      const Entry entry = entry_of(keypoints, i);
      if (holds(entry)) strips_[entry.row / kStripRows].push_back(entry);
    }
    for (vector<Entry>& strip : strips_) std::ranges::sort(strip, {}, &Entry::column);
  }

  // A point that has not lost yet beats its neighbours, in raster order, until a stronger one turns
  // up. True if none does.
  bool prevails(const Entry& point) {
    if (lost_[point.index]) return false;
    if (!holds(point)) return true;
    const int64_t top = std::max<int64_t>(point.row - radius_, 0);
    const int64_t bottom = std::min<int64_t>(point.row + radius_, rows_ - 1);
    for (int64_t i = top / kStripRows; i <= bottom / kStripRows; ++i) {
      if (!prevails_in(strips_[i], point)) return false;
    }
    return true;
  }

 private:
  static constexpr int kStripRows = 8;

  bool holds(const Entry& entry) const { return entry.row >= 0 && entry.row < rows_; }

  bool prevails_in(const vector<Entry>& strip, const Entry& point) {
    const auto is_near = [&](const Entry& other) {
      return std::abs(other.row - point.row) <= radius_;
    };
    const auto first = std::ranges::lower_bound(strip, point.column - radius_, {}, &Entry::column);
    auto end = first;
    const Entry* stronger = nullptr;
    for (; end != strip.end() && end->column <= point.column + radius_; ++end) {
      if (end->response <= point.response || !is_near(*end)) continue;
      if (!stronger || in_raster_order(*end, *stronger)) stronger = &*end;
    }
    for (const Entry& other : std::span(first, end)) {
      lost_[other.index] |= is_near(other) && (!stronger || in_raster_order(other, *stronger));
    }
    return !stronger;
  }

  int rows_;
  int64_t radius_;
  vector<vector<Entry>> strips_;
  vector<uint8_t> lost_;
};

}  // namespace

void local_non_maximal_suppression(KeyPointList& keypoints, const Mat& image, int window) {
  reporting_exceptions(kSite, [&] {
    Contest contest(keypoints, std::max(image.rows, 0), window >> 1);
    int kept = 0;
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      if (contest.prevails(entry_of(keypoints, i))) keypoints[kept++] = keypoints[i];
    }
    keypoints.resize(kept);
  });
}

}  // namespace ivx
