#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <tuple>

#include "kpr/core/check.h"
#include "kpr/features2d/keypoint_filter.h"
#include "platform/arithmetic.h"
#include "platform/simd.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::local_non_maximal_suppression(ivx::KeyPointList&, ivx::Mat&, int)",
                     "src/Modules/features2d/src/keypoint", 1};

struct Entry {
  int row;
  int column;
  int response;
  int index;      // in the list
  int place = 0;  // in raster order
};

Entry entry_of(const KeyPointList& keypoints, int index) {
  const KeyPoint& point = keypoints[index];
  return {truncate_to_int(point.pt.y), truncate_to_int(point.pt.x), truncate_to_int(point.response),
          index};
}

// A stable counting sort. Returns where each bucket starts, and then where the last one ends.
template <class BucketOf>
vector<int> sort_into_buckets(vector<Entry>& entries, int buckets, BucketOf bucket_of) {
  vector<int> starts(buckets + size_t{2});
  for (const Entry& entry : entries) ++starts[bucket_of(entry) + 2];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  vector<Entry> sorted(entries.size());
  for (const Entry& entry : entries) sorted[starts[bucket_of(entry) + 1]++] = entry;
  entries = std::move(sorted);
  starts.pop_back();
  return starts;
}

// The points within the rows. After a cut to the strongest, a list is no longer in FAST's order.
vector<Entry> in_raster_order(const KeyPointList& keypoints, int rows) {
  vector<Entry> entries;
  entries.reserve(keypoints.size());
  for (int i = 0; i < std::ssize(keypoints); ++i) {
    const Entry entry = entry_of(keypoints, i);
    if (entry.row >= 0 && entry.row < rows) entries.push_back(entry);
  }
  const auto key = [](const Entry& e) { return std::tie(e.row, e.column, e.index); };
  if (!std::ranges::is_sorted(entries, {}, key)) {
    const vector<int> starts = sort_into_buckets(entries, rows, std::mem_fn(&Entry::row));
    for (int y = 0; y < rows; ++y) {
      std::ranges::sort(entries.begin() + starts[y], entries.begin() + starts[y + 1], {}, key);
    }
  }
  for (int i = 0; i < std::ssize(entries); ++i) entries[i].place = i;
  return entries;
}

using Ints = hn::CappedTag<int32_t, 8>;
constexpr int kLanes = hn::MaxLanes(Ints());

hn::Vec<Ints> load(const vector<int32_t>& values, int at) { return hn::LoadU(Ints(), &values[at]); }

// The positions within a radius of a centre, as far as an int goes.
struct Reach {
  int first;
  int last;

  Reach(int centre, int radius)
      : first(saturate<int>(int64_t{centre} - radius)),
        last(saturate<int>(int64_t{centre} + radius)) {}

  hn::Mask<Ints> misses(hn::Vec<Ints> positions) const {
    return hn::Or(hn::Lt(positions, hn::Set(Ints(), first)),
                  hn::Gt(positions, hn::Set(Ints(), last)));
  }
};

// The points, by the cells of a grid over the image; the outer cells take what lies beyond it. No
// test on a neighbour can be predicted, so a vector of them is judged at a time, without branches.
class Contest {
 public:
  Contest(const KeyPointList& keypoints, const Mat& image, int radius)
      : radius_(radius),
        grid_(std::max(image.cols, 0) / kCellSide + 1, std::max(image.rows, 0) / kCellSide + 1),
        slots_(keypoints.size(), kNone) {
    vector<Entry> entries = in_raster_order(keypoints, image.rows);
    starts_ = sort_into_buckets(entries, grid_.area(), [&](const Entry& entry) {
      return cell_of(entry.row, grid_.height) * grid_.width + cell_of(entry.column, grid_.width);
    });
    // The padding comes last in raster order, so it never counts as stronger.
    for (auto* field : {&rows_, &columns_, &responses_, &places_}) {
      field->resize(entries.size() + kLanes, kNone);
    }
    lost_.resize(rows_.size());
    for (int slot = 0; const Entry& entry : entries) {
      rows_[slot] = entry.row;
      columns_[slot] = entry.column;
      responses_[slot] = entry.response;
      places_[slot] = entry.place;
      slots_[entry.index] = slot++;
    }
  }

  // A point that has not lost yet beats its neighbours, in raster order, until a stronger one turns
  // up. True if none does.
  bool prevails(int index) {
    const int slot = slots_[index];
    if (slot == kNone) return true;
    if (lost_[slot]) return false;

    const Ints d;
    auto stronger = hn::Set(d, kNone);
    visit_around(slot, [&](int at, hn::Vec<Ints> places) {
      const auto wins = load(responses_, at) > hn::Set(d, responses_[slot]);
      stronger = hn::IfThenElse(wins, hn::Min(stronger, places), stronger);
    });
    stronger = hn::MinOfLanes(d, stronger);
    visit_around(slot, [&](int at, hn::Vec<Ints> places) {
      hn::StoreU(load(lost_, at) | hn::VecFromMask(d, places < stronger), d, &lost_[at]);
    });
    return hn::GetLane(stronger) == kNone;
  }

 private:
  static constexpr int kCellSide = 16;
  static constexpr int kNone = std::numeric_limits<int>::max();

  static int cell_of(int position, int cells) {
    return std::clamp(position / kCellSide, 0, cells - 1);
  }

  // Calls visit(first slot, places) for vectors that hold all of a point's neighbours, some perhaps
  // twice. A lane that holds no neighbour has the place kNone.
  template <class Visit>
  HWY_INLINE void visit_around(int slot, Visit visit) const {
    const Reach rows(rows_[slot], radius_), columns(columns_[slot], radius_);
    const int left = cell_of(columns.first, grid_.width);
    const int right = cell_of(columns.last, grid_.width) + 1;
    const int bottom = cell_of(rows.last, grid_.height);
    for (int y = cell_of(rows.first, grid_.height); y <= bottom; ++y) {
      const int* starts = &starts_[y * grid_.width];
      for (int at = starts[left], end = starts[right]; at < end; at += kLanes) {
        const auto far = hn::Or(rows.misses(load(rows_, at)), columns.misses(load(columns_, at)));
        visit(at, hn::IfThenElse(far, hn::Set(Ints(), kNone), load(places_, at)));
      }
    }
  }

  int radius_;
  Size grid_;
  vector<int> slots_;   // of each point of the list; kNone beyond the image's rows
  vector<int> starts_;  // each cell's first slot
  vector<int32_t> rows_, columns_, responses_, places_, lost_;  // by slot
};

}  // namespace

void local_non_maximal_suppression(KeyPointList& keypoints, const Mat& image, int window) {
  if (window < 0) return;
  reporting_exceptions(kSite, [&] {
    Contest contest(keypoints, image, window >> 1);
    int kept = 0;
    for (int i = 0; i < std::ssize(keypoints); ++i) {
      if (contest.prevails(i)) keypoints[kept++] = keypoints[i];
    }
    keypoints.resize(kept);
  });
}

}  // namespace ivx
