/*
 * Fills the window, gradient and matrix caches of the reference's points, one pyramid level after
 * another. buildOpticalFlowPyramid_keypoint_mat takes a level from the caller or reduces the one
 * before it, and wraps it in a LevelWindows, which first computes the derivatives that the windows
 * reach. fill_entries then splits the points among workers, who read that object and write to
 * separate entries of the shared caches. A worker cuts a window with interpolate_window, or with
 * point_data_A_NS for the integer variant, and reads the stored matrix back for its determinant
 * and eigenvalue.
 */
#include "align/flow/reference_pyramid.h"

#include "align/flow/calcptsderiv_opt.h"
#include "align/flow/calcsharrderi_opt.h"
#include "align/flow/lk_window.h"
#include "align/flow/pyramid.h"
#include "align/flow/window_sums.h"
#include "kpr/core/matrix.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWorkers = 4;
constexpr int kWhollyDerivedLevels = 2;  // the coarsest, where the points' blocks cover much

// Copying this copies references and pointers, so that workers with a copy of their own still
// write to the caller's caches. All five are indexed by the same entry number.
struct Caches {
  std::vector<ivx::Mat>& windows;
  std::vector<ivx::Mat>& gradients;
  std::vector<ivx::Mat>& matrices;
  float* determinants;
  float* min_eigenvalues;
};

// The points' windows on one level, and the derivatives that they reach.
class LevelWindows {
 public:
  // Image and points are held by reference and must outlive the object. Entries are grouped by
  // level: with 200 points, level 2 starts at entry 400.
  LevelWindows(const ivx::Mat& level_image, const std::vector<ivx::Point2f>& points, int level,
               ivx::Size window, int variant)
      : image(level_image),
        size(window),
        integer_window(variant == kIntegerWindowVariant),
        first_entry(level * std::ssize(points)),
        points_(points),
        scale_(level_scale(level)) {}

  int count() const { return std::ssize(points_); }
  // The points are in level 0's coordinates. They are scaled to this level before half a window is
  // taken off, as the window has the same size on all levels.
  ivx::Point2f corner(int i) const {
    return points_[i] * scale_ - half_window(size, integer_window);
  }
  std::optional<ivx::Point> origin(int i) const {
    return window_origin(corner(i), size, image.size());
  }
  // Blocks are found by the point's index and ignore `at`; the whole level is cut at `at`. One of
  // the two derive methods must have succeeded before this is called.
  Plane<int16_t> derivatives(int i, ivx::Point at) const {
    return whole_.empty() ? blocks_[i] : window_at<int16_t, 2>(whole_, at, size);
  }

  // One more column and row than a window has, for the interpolation.
  int derive_around_points(void* memory, int border) {
    std::vector<ivx::Point> corners(count());
    for (int i = 0; i < count(); ++i) corners[i] = origin(i).value_or(ivx::Point());
    return blocks_.derive(memory, image, corners, size + ivx::Size(1, 1), size, border);
  }

  // Once whole_ is filled, derivatives() prefers it to the blocks. The margin comes last, after
  // the derivatives inside it have been written.
  int derive_wholly(void* memory, int border) {
    const Margin margin{size, border};
    if (!margin.create(whole_, image.size(), CV_16SC2)) return kOutOfMemory;
    if (const int result = calcSharrDeriv_opt(memory, image, whole_)) return result;
    margin.fill(whole_);
    return kOk;
  }

  const ivx::Mat& image;
  const ivx::Size size;
  const bool integer_window;
  const int first_entry;

 private:
  const std::vector<ivx::Point2f>& points_;
  float scale_;
  DerivativeBlocks blocks_;
  ivx::Mat whole_;
};

template <class V>
std::array<V, 3> gradient_products(V ix, V iy) {
  // This order, xx, xy, yy, is the one in which both callers hand the sums to GradientMatrix.
  return {ix * ix, ix * iy, iy * iy};
}

// Fills a window and its gradients between pixels, and sums the gradients' products.
GradientMatrix interpolate_window(Plane<const uint8_t> pixels, Plane<const int16_t> derivatives,
                                  Weights weights, ivx::Size size, Plane<int16_t> window,
                                  Plane<int16_t> gradients) {
  // sum_over_window may ask for a pixel twice. That does no harm here: the second call stores the
  // same values again, and the sums leave out the repeated columns.
  const auto products = [=](auto d, int x, int y) {
    const hn::Rebind<int16_t, decltype(d)> narrow;
    const auto intensities = sample_intensities(d, pixels, weights, x, y);
    hn::StoreU(hn::DemoteTo(narrow, intensities), narrow, window.row(y) + x);

    const auto ix = weights.blend<kWeightBits>(
        d, [&](int dx, int dy) { return load_derivatives<0>(d, derivatives, x + dx, y + dy); });
    const auto iy = weights.blend<kWeightBits>(
        d, [&](int dx, int dy) { return load_derivatives<1>(d, derivatives, x + dx, y + dy); });
    const hn::Repartition<int16_t, decltype(d)> pairs;
    // Packs Ix into the low half of a lane and Iy into the high half. The mask is needed for a
    // negative Ix, whose sign bits would overwrite Iy: Ix = -2 and Iy = 3 give 0x0003FFFE, read
    // back as the 16-bit pair -2, 3.
    const auto both = hn::Or(hn::And(ix, hn::Set(d, 0xFFFF)), hn::ShiftLeft<16>(iy));
    hn::StoreU(hn::BitCast(pairs, both), pairs, gradients.row(y) + 2 * x);
    return gradient_products(ix, iy);
  };
  // Of a window 21 wide, the first 16 columns are summed in single precision and the other 5
  // exactly.
  const auto sums = sum_over_window<3>(size, rounded_columns(size, false), products);
  return {sums[0] * kSumScale, sums[1] * kSumScale, sums[2] * kSumScale};
}

struct Point_Data_Worker_Args {
  const LevelWindows* level;
  Band points;
  Caches caches;
  int result = kOk;

  int run() const {
    // Takes the mean over the pixels and halves the doubled eigenvalue in one factor; for a 21 x
    // 21 window it is 1 / 882.
    const float per_pixel = 1.0f / static_cast<float>(2 * level->size.area());
    for (int i = points.begin; i < points.end; ++i) {
      const int entry = level->first_entry + i;
      // Fetches the next point's data while this one is computed, without reaching into another
      // worker's band.
      if (i + 1 < points.end) prefetch_point(i + 1, entry + 1);
      const auto origin = level->origin(i);
      // The determinant and the eigenvalue of a skipped point keep what they held before, like its
      // matrices.
      if (!origin) continue;
      fill_matrices(i, *origin, entry);
      const GradientMatrix matrix = GradientMatrix::load(caches.matrices[entry]);
      caches.determinants[entry] = matrix.determinant();
      caches.min_eigenvalues[entry] = static_cast<float>(matrix.twice_min_eigenvalue() * per_pixel);
    }
    return kOk;
  }

  HWY_INLINE void prefetch_point(int i, int entry) const {
    const auto origin = level->origin(i);
    if (!origin) return;
    prefetch_window(level->image, origin, level->size, caches.windows[entry],
                    caches.gradients[entry]);
    const Plane<int16_t> pairs = level->derivatives(i, *origin);
    // The plane is described to prefetch in bytes, so that width and pitch double while the number
    // of rows stays.
    prefetch({reinterpret_cast<const uint8_t*>(pairs.data), 2 * pairs.width, pairs.height,
              2 * pairs.pitch});
  }

  void fill_matrices(int i, ivx::Point origin, int entry) const {
    const ivx::Size size = level->size;
    const auto pixels = window_at<const uint8_t>(level->image, origin, size);
    const Plane<int16_t> derivatives = level->derivatives(i, origin);
    if (level->integer_window) {
      // The window is handed over as an image of its own, with the point at its centre.
      ivx::Mat image = matrix_of(pixels);
      ivx::Mat pairs = matrix_of(derivatives).reshape(2);
      // point_data_A_NS takes off the same half window, which leads back to corner (0, 0) of the
      // cut-out. It also changes its argument, hence a local variable.
      ivx::Point2f centre = half_window(size, true);
      point_data_A_NS(caches.windows[entry], caches.gradients[entry], caches.matrices[entry],
                      centre, image, pairs, size);
    } else {
      // The weights come from what remains of the corner after its whole-pixel origin is taken
      // off.
      interpolate_window(pixels, derivatives, Weights::at(level->corner(i) - ivx::Point2f(origin)),
                         size, plane_of<int16_t>(caches.windows[entry]),
                         plane_of<int16_t>(caches.gradients[entry]))
          .store(caches.matrices[entry]);
    }
  }
};

int fill_entries(const LevelWindows& level, const Caches& caches) {
  // Neighbouring bands share a boundary, so no point is missed or done twice: 10 points give 0, 2,
  // 5, 7, 10. With fewer points than workers some bands are empty.
  const auto boundary = [&](int worker) { return level.count() * worker / kWorkers; };
  return run_workers(thread_point_data, kWorkers, [&](int worker) {
    return Point_Data_Worker_Args{&level, {boundary(worker), boundary(worker + 1)}, caches};
  });
}

}  // namespace

void* thread_point_data(void* job) { return run_job<Point_Data_Worker_Args>(job); }

void point_data_A_NS(ivx::Mat& window, ivx::Mat& gradient, ivx::Mat& matrix, ivx::Point2f& point,
                     ivx::Mat& image, ivx::Mat& derivatives, ivx::Size win) {
  // The caller's point is changed even when the window turns out to lie outside and nothing else
  // is written.
  point -= half_window(win, true);
  const auto origin = window_origin(point, win, derivatives.size());
  if (!origin) return;

  const auto pixels = window_at<const uint8_t>(image, *origin, win);
  const auto pairs = window_at<const int16_t, 2>(derivatives, *origin, win);
  const auto intensities = plane_of<int16_t>(window);
  copy_plane(pairs, plane_of<int16_t>(gradient));
  // No columns are rounded here: whole pixels give integer products, and all of them go through
  // the exact sums.
  const auto sums = sum_over_window<3>(win, rounded_columns(win, true), [&](auto d, int x, int y) {
    const hn::Rebind<int16_t, decltype(d)> narrow;
    // Brings whole grey levels to the unit of the interpolated windows, 32nds: 100 is stored as
    // 3200.
    hn::StoreU(hn::ShiftLeft<kIntensityBits>(load_widened(narrow, pixels.row(y) + x)), narrow,
               intensities.row(y) + x);
    return gradient_products(load_derivatives<0>(d, pairs, x, y),
                             load_derivatives<1>(d, pairs, x, y));
  });
  GradientMatrix{sums[0], sums[1], sums[2]}.store(matrix);
}

int buildOpticalFlowPyramid_keypoint_mat(void* memory, ivx::Mat& image,
                                         std::vector<ivx::Point2f>& points, int maxLevel,
                                         ivx::Size winSize, std::vector<ivx::Mat>& windowCache,
                                         std::vector<ivx::Mat>& gradientCache,
                                         std::vector<ivx::Mat>& matrixCache, float* det,
                                         float* minEig, std::vector<ivx::Mat>& pyramid, int variant,
                                         int pyrBorder, int derivBorder, bool tryReuseInputImage) {
  const int64_t entries = std::min({windowCache.size(), gradientCache.size(), matrixCache.size()});
  // Three levels above level 0 and 200 points need 800 entries. The product is formed in 64 bits
  // so that it cannot wrap. The lengths of det and minEig cannot be checked here; they must hold
  // as many.
  if (entries < (int64_t{maxLevel} + 1) * std::ssize(points)) return kInvalidArgument;
  if (image.empty() && pyramid.empty()) return kInvalidArgument;
  const Caches caches{windowCache, gradientCache, matrixCache, det, minEig};
  const Margin margin{winSize, pyrBorder};

  return guarded([&] {
    ivx::Mat current;
    for (int level = 0; level <= maxLevel; ++level) {
      if (level < std::ssize(pyramid)) {
        current = pyramid[level];
      } else {
        // A new matrix for each level, because `current` is still being read while the next one is
        // made from it.
        ivx::Mat next;
        const bool made = level == 0 ? margin.make_first_level(image, tryReuseInputImage, next)
                                     : margin.make_next_level(current, next);
        if (!made) return kOutOfMemory;
        current = next;
      }

      LevelWindows windows(current, points, level, winSize, variant);
      // With maxLevel 3, levels 2 and 3 are derived wholly, and 0 and 1 around the points; with
      // maxLevel 1 or less, all are derived wholly.
      const int derived = level > maxLevel - kWhollyDerivedLevels
                              ? windows.derive_wholly(memory, derivBorder)
                              : windows.derive_around_points(memory, derivBorder);
      if (derived != kOk) return derived;
      if (const int result = fill_entries(windows, caches)) return result;
    }
    return kOk;
  });
}
