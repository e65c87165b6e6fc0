/*
 * Tops up a list of key points with pseudo-random ones. rand_key_points counts the points it is
 * given per grid cell and asks for what each cell lacks, then for what the whole list still lacks.
 * Both requests pass through append_random to Get_Random_Feature_Point, which scores its draws by
 * gradient. That function clears the list it fills, so append_random gives it a separate one and
 * the earlier points survive.
 */
#include "align/key_points/random.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "kpr/core/check.h"
#include "kpr/features2d/keypoint_filter.h"
#include "kpr/imgproc/sobel_point.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// The POSIX 48-bit generator, of which a draw is the top 31 bits.
using Generator = std::linear_congruential_engine<uint64_t, 0x5DEECE66D, 11, uint64_t{1} << 48>;
constexpr uint64_t kSeed = 0x1330E;

// The shift by 17 leaves the top 31 of 48 bits. limit must be positive, and the result lies in 0
// to limit - 1.
int draw_below(Generator& generator, int limit) { return (generator() >> 17) % limit; }

// The rows y - 1 and y + 1 must exist. The caller skips row 0, and its draws stop short of the
// last row.
float sobel_magnitude(const ivx::Mat& image, int x, int y) {
  const auto [gx, gy] = sobel_at(image.ptr(y - 1, x), image.ptr(y, x), image.ptr(y + 1, x));
  return std::sqrt(static_cast<float>(gx * gx + gy * gy));
}

// One axis of the grid. The cells are a little long, but for their truncation, so the last one
// may be clipped or fall short of the edge.
struct GridAxis {
  int cells;
  int cell_length;

  // A length of 1000 in 4 cells gives 1000 / 3.9 = 256.4, so cells of 256, which together span
  // 1024.
  GridAxis(int length, int count)
      : cells(count), cell_length(truncate_to_int(length / static_cast<float>(count - 0.1))) {}

  int cell_of(float position) const {
    // An axis with fewer pixels than cells can truncate to a cell length of 0, hence the lower
    // bound of 1.
    const auto inverse = static_cast<float>(1.0 / std::max(cell_length, 1));
    return std::clamp(truncate_to_int(position * inverse), 0, cells - 1);
  }
};

int append_random(ivx::Mat& image, ivx::KeyPointList& keypoints, int count, const ivx::Rect& rect) {
  ivx::KeyPointList drawn;
  const int result = Get_Random_Feature_Point(image, drawn, count, rect);
  keypoints.insert(keypoints.end(), drawn.begin(), drawn.end());
  return result;
}

int fill_cells(ivx::Mat& image, ivx::KeyPointList& keypoints, int quota, GridAxis across,
               GridAxis down) {
  std::vector<int> counts(across.cells * down.cells);
  for (const ivx::KeyPoint& keypoint : keypoints) {
    ++counts[down.cell_of(keypoint.pt.y) * across.cells + across.cell_of(keypoint.pt.x)];
  }
  for (int cell = 0; cell < std::ssize(counts); ++cell) {
    const ivx::Rect rect(cell % across.cells * across.cell_length,
                         cell / across.cells * down.cell_length, across.cell_length,
                         down.cell_length);
    // A cell at or above its quota asks for 0 or less, which gives an empty list and kOk.
    if (const int result = append_random(image, keypoints, quota - counts[cell], rect)) {
      return result;
    }
  }
  return kOk;
}

}  // namespace

int Get_Random_Feature_Point(ivx::Mat& image, ivx::KeyPointList& keypoints, int count,
                             ivx::Rect rect) {
  keypoints.clear();
  rect &= ivx::Rect({}, image.size());
  if (count <= 0 || rect.width < 2 || rect.height < 2) return kOk;
  return guarded_with_watch([&] {
    Generator generator(kSeed);
    keypoints.resize(size_t{2} * count);
    for (ivx::KeyPoint& keypoint : keypoints) {
      // Leaving out the rect's last column and row keeps a neighbour on that side inside the
      // image.
      const int x = rect.x + draw_below(generator, rect.width - 1);
      const int y = rect.y + draw_below(generator, rect.height - 1);
      if (x == 0 || y == 0) continue;
      keypoint.pt = ivx::Point(x, y);
      keypoint.response = sobel_magnitude(image, x, y);
    }
    ivx::KeyPointsFilter::retainBest(keypoints, count);
    return kOk;
  });
}

int rand_key_points(ivx::Mat& image, ivx::KeyPointList& keypoints, int count, int columns,
                    int rows) {
  return guarded([&] {
    if (columns > 0 && rows > 0) {
      // For a count of 500 on 4 x 3 cells this is 1000 / 36 = 27 after integer division.
      const int quota = 2 * count / (3 * columns * rows);
      const int result =
          fill_cells(image, keypoints, quota, {image.cols, columns}, {image.rows, rows});
      if (result != kOk) return result;
    }
    return append_random(image, keypoints, count - std::ssize(keypoints), {{}, image.size()});
  });
}
