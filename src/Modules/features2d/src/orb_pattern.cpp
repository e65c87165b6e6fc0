/*
 * Chooses the pixel offsets that ORB descriptors compare. A base set comes from the learned table
 * when the patch has that table's size, else from a random generator. With WTA_K 3 or 4, tuples
 * drawn from that base replace the output; otherwise the base is appended to it. Generators
 * restart from constant seeds, so equal settings give equal points.
 */
#include <algorithm>
#include <cstdint>

#include "Modules/features2d/src/learned_pattern.h"
#include "kpr/core/check.h"
#include "kpr/features2d/orb.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::ORBFeatureDetector::buildPartterns(ivx::vector<ivx::Point_<int> >&)",
    "src/Modules/features2d/src/orb", 1};

constexpr uint64_t kPointSeed = 0x34985739;
constexpr uint64_t kTupleSeed = 0x12345678;
constexpr int kTuples = 128;

vector<Point> base_pattern(int patch_size) {
  vector<Point> points(kPatternPoints);
  const int reach = std::max(patch_size / 2, 0);
  cv::RNG random(kPointSeed);
  const int32_t* learned = kLearnedPattern;
  const auto coordinate = [&] {
    // The upper bound is exclusive, so a reach of 10 gives -10 to 10.
    return patch_size == kLearnedPatchSize ? *learned++ : random.uniform(-reach, reach + 1);
  };
  for (Point& point : points) {
    point.x = coordinate();
    point.y = coordinate();
  }
  return points;
}

// Tuples of different points. A patch of one pixel has no two, and the search would never end.
vector<Point> tuples_of(const vector<Point>& base, int tuple_size, bool distinct) {
  vector<Point> points;
  cv::RNG random(kTupleSeed);
  while (std::ssize(points) < kTuples * tuple_size) {
    const Point point = base[random.uniform(0, kPatternPoints)];
    // The unfinished tuple starts here: with 7 points and tuples of 3, at index 6. At a multiple
    // the range is empty, so any point can open a tuple.
    const auto tuple = points.end() - std::ssize(points) % tuple_size;
    if (!distinct || std::find(tuple, points.end(), point) == points.end()) points.push_back(point);
  }
  return points;
}

}  // namespace

void ORBFeatureDetector::buildPartterns(vector<Point>& pattern) const {
  reporting_exceptions(kSite, [&] {
    const vector<Point> base = base_pattern(patch_size);
    if (WTA_K == 3 || WTA_K == 4) {
      pattern = tuples_of(base, WTA_K, patch_size >= 2);
    } else {
      pattern.insert(pattern.end(), base.begin(), base.end());
    }
  });
}

}  // namespace ivx
