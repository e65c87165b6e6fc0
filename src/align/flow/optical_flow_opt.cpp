/*
 * Tracks points from the coarsest level of the frame's pyramid down to level 0, each level
 * starting from the positions that the coarser one left in the output array. The outputs are
 * prepared first, with every status at 0, then the pyramid is built, and only then does status
 * become 1, so an early return leaves no point marked as tracked. The reference's caches are flat
 * lists that hold one entry per point for level 0, then for level 1 and so on, and a tracker finds
 * its level's entries by an offset.
 */
#include "align/flow/optical_flow_opt.h"

#include <algorithm>

#include "align/flow/lk_window.h"
#include "align/flow/pyramid.h"
#include "kpr/core/border.h"
#include "kpr/core/matrix.h"

using namespace velmora;

namespace {

constexpr Site kSite{
    "void OpticalFlowPyrLK_opt(ivx::InArr, ivx::InArr, ivx::InArr, ivx::InOutArr, "
    "ivx::vector<ivx::Mat>&, ivx::vector<ivx::Mat>&, ivx::vector<ivx::Mat>&, MFloat*, MFloat*, "
    "ivx::OutArr, ivx::OutArr, ivx::Size, int, MInt32, ivx::TermCriteria, int, float)",
    "src/optical_flow_opt", 819};

// A column of `count` values. Null after a report.
template <class T>
T* create_column(ivx::OutArr output, int count, const char* continuity, int line) {
  // The size is width by height, so this asks for `count` rows of one value. The data is later
  // indexed as a plain array, which is why gaps between rows are refused.
  if (!create_output(output, {1, count}, cv::traits::Type<T>::value)) return nullptr;
  ivx::Mat column = output.getMat();
  return check(column.isContinuous(), continuity, kSite.at(line)) ? column.ptr<T>() : nullptr;
}

// The caller's three outputs. It tests false, after a report, when one of them is unusable.
struct Outputs {
  ivx::Point2f* points = nullptr;
  uint8_t* status = nullptr;
  float* error = nullptr;

  // `points` is set last, and only when all the steps before it succeeded, so testing it alone
  // answers for the three outputs.
  Outputs(const ivx::Mat& reference_points, int count, bool has_guesses, ivx::OutArr points_output,
          ivx::OutArr status_output, ivx::OutArr error_output) {
    status = create_column<uint8_t>(status_output, count, "statusMat.isContinuous()", 844);
    if (!status) return;
    std::fill_n(status, count, 0);
    if (error_output.needed()) {
      error = create_column<float>(error_output, count, "errMat.isContinuous()", 856);
      if (!error) return;
    }
    // With first guesses the caller's array stays as it is, because creating it again could
    // discard them. The check below then has to reject an array that does not hold `count` points.
    if (!has_guesses &&
        !create_output(points_output, reference_points.size(), reference_points.type())) {
      return;
    }
    ivx::Mat found = points_output.getMat();
    if (check(found.checkVector(2, CV_32F, true) == count,
              "nextPtsMat.checkVector(2, TYPE_32F, true) == npoints", kSite.at(837))) {
      points = found.ptr<ivx::Point2f>();
    }
  }

  explicit operator bool() const { return points != nullptr; }
};

// Returns the last level built, or -1 after a report.
int build_frame_pyramid(ivx::InArr frame, ivx::Size window, int max_level,
                        std::vector<ivx::Mat>& levels) {
  if (frame.kind() != ivx::_InArr::STD_VECTOR_MAT) {
    return ivx::buildOpticalFlowPyramid(frame, levels, window, max_level, /*withDerivatives=*/false,
                                        ivx::BORDER_REFLECT_101, ivx::BORDER_CONSTANT,
                                        /*tryReuseInputImage=*/true);
  }
  // This takes over the list's matrix headers: element 0 is the frame, and the others offer their
  // buffers for the smaller levels.
  frame.getMatVector(levels);
  if (!check(!levels.empty(), "levels2 >= 0", kSite.at(871))) return -1;
  return myBuildOpticalFlowPyramid(frame, levels, window, max_level, /*withDerivatives=*/false,
                                   ivx::BORDER_REFLECT_101, ivx::BORDER_CONSTANT,
                                   /*tryReuseInputImage=*/true);
}

}  // namespace

void OpticalFlowPyrLK_opt(ivx::InArr /*prevImg*/, ivx::InArr nextImg, ivx::InArr prevPts,
                          ivx::OutArr nextPts, std::vector<ivx::Mat>& windowCache,
                          std::vector<ivx::Mat>& gradientCache, std::vector<ivx::Mat>& matrixCache,
                          float* det, float* minEig, ivx::OutArr status, ivx::OutArr err,
                          ivx::Size winSize, int maxLevel, int variant, ivx::TermCriteria criteria,
                          int flags, float minEigThreshold) {
  reporting_exceptions(kSite, [&] {
    const ivx::Mat points = prevPts.getMat();
    check(maxLevel >= 0 && winSize.width > 2 && winSize.height > 2,
          "maxLevel >= 0 && winSize.width > 2 && winSize.height > 2", kSite);
    // checkVector gives -1 for anything but a continuous list of float pairs, and that is reported
    // below. An empty matrix counts as 0 points, which is no error. Both cases release the
    // outputs.
    const int count = points.empty() ? 0 : points.checkVector(2, CV_32F, true);
    check(count >= 0, "(npoints = prevPtsMat.checkVector(2, TYPE_32F, true)) >= 0", kSite.at(822));
    if (count <= 0) {
      for (const ivx::_OutArr* output : {&nextPts, &status, &err}) output->release();
      return;
    }
    const Outputs outputs(points, count, flags & ivx::OPTFLOW_USE_INITIAL_FLOW, nextPts, status,
                          err);
    if (!outputs) return;

    // The shortest cache decides, and a level counts only if it has an entry for every point: 450
    // entries for 200 points make 2 levels, so the top level is at most 1.
    const int cached_levels =
        std::min({windowCache.size(), gradientCache.size(), matrixCache.size()}) / count;
    if (!check(cached_levels > 0, "windowCache.size() >= npoints", kSite) || maxLevel < 0) return;
    std::vector<ivx::Mat> levels;
    const int top =
        build_frame_pyramid(nextImg, winSize, std::min(maxLevel, cached_levels - 1), levels);
    if (top < 0) return;

    criteria.check(/*defaultIters=*/30, /*defaultEps=*/0.01, /*maxIters=*/100, /*maxEps=*/10.0);
    // The trackers take epsilon as a squared length, so 0.01 becomes 0.0001. This comes after the
    // limits above, which are meant for the plain length.
    criteria.epsilon *= criteria.epsilon;
    std::fill_n(outputs.status, count, 1);
    const auto track_level = [&]<class Tracker>(std::type_identity<Tracker>, int level) {
      // The tracker keeps references to its arguments, so this matrix must live until the call
      // below has returned.
      const ivx::Mat unused;
      // The last argument is the offset of the level's cache entries: with 200 points, level 2
      // starts at 400, and its point 7 has entry 407.
      const Tracker tracker(unused, unused, levels[level], points.ptr<ivx::Point2f>(),
                            outputs.points, outputs.status, outputs.error, winSize, criteria, level,
                            top, flags, minEigThreshold, windowCache, gradientCache, matrixCache,
                            det, minEig, level * count);
      tracker({0, count});
    };
    for (int level = top; level >= 0; --level) {
      if (variant == kIntegerWindowVariant) {
        track_level(std::type_identity<LKTrackerInvoker_OPT_NS>(), level);
      } else {
        track_level(std::type_identity<LKTrackerInvoker_OPT>(), level);
      }
    }
  });
}
