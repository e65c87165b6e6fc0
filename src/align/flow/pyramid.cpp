/*
 * Builds image pyramids into a list of matrices, where a level is a view into a larger buffer with
 * room for a border. Both public functions work out how many levels the list may hold and pass it
 * to build_levels, which makes level 0 from the image and each further level by halving the one
 * before. Margin does the work for a single level: it provides the buffer, has the interior
 * written and then pads around it. That order matters, because the padding is copied from interior
 * pixels.
 */
#include "align/flow/pyramid.h"

#include <algorithm>

#include "align/flow/calcsharrderi_opt.h"
#include "align/flow/prefetch_inside.h"
#include "align/flow/pyrdown_opt.h"
#include "kpr/core/border.h"
#include "kpr/core/matrix.h"

using namespace velmora;

namespace {

constexpr int kUnfinished = -1;
// Bounds the length of the list when a caller asks for a huge maxLevel. A side of 2^31 - 1 pixels
// is already down to 2 after 30 halvings.
constexpr int kLastPossibleLevel = 30;  // of an image whose sides fit in an int

using Levels = std::vector<ivx::Mat>;

// An odd side rounds up so that its last pixel still gets a destination: of 101 columns, column
// 100 is the centre of pixel 50, the last of 51.
ivx::Size halved(ivx::Size size) { return {divide_up(size.width, 2), divide_up(size.height, 2)}; }

// The view with as much of a window around it as its parent has.
ivx::Mat widened(ivx::Mat view, ivx::Size window) {
  // adjustROI stops at the parent's edges, so the result may be smaller than asked for, and
  // make_first_level relies on that. The view is passed by value, so the caller's header keeps its
  // bounds.
  if (!view.empty()) view.adjustROI(window.height, window.height, window.width, window.width);
  return view;
}

void pad(const ivx::Mat& source, const ivx::Mat& level, ivx::Size window, int border) {
  // The widened destination already has the padded size, so the pixels go into the level's own
  // buffer and no new one is allocated.
  cv::copyMakeBorder(source, widened(level, window), window.height, window.height, window.width,
                     window.width, to_opencv_border(border));
}

bool is_transparent(int border) {
  return (border & ~ivx::BORDER_ISOLATED) == ivx::BORDER_TRANSPARENT;
}

// The list that an output argument stands for; null when it is something else.
Levels* list_of(ivx::OutArr array) {
  return array.kind() == ivx::_InArr::STD_VECTOR_MAT ? static_cast<Levels*>(array.getObj())
                                                     : nullptr;
}

// Level L goes to element L * step, and with a margin for them its derivatives to the next one.
int build_levels(const ivx::Mat& image, Levels& levels, int max_level, int step, bool try_reuse,
                 const Margin& margin, const Margin* derivative_margin) {
  if (!margin.make_first_level(image, try_reuse, levels[0])) return kUnfinished;
  for (int level = 0;; ++level) {
    // This reference stays valid because the list is resized only just before returning.
    const ivx::Mat& current = levels[level * step];
    if (derivative_margin) {
      ivx::Mat& derivatives = levels[level * step + 1];
      if (!derivative_margin->create(derivatives, current.size(), CV_16SC(2 * image.channels()))) {
        return kUnfinished;
      }
      scharr_rows(current, {0, current.rows}, derivatives);
      derivative_margin->fill(derivatives);
    }

    const ivx::Size next = halved(current.size());
    // With a 21 x 21 window, a 640 x 480 image ends at level 4, which is 40 x 30, since 20 x 15
    // would be too small. This test precedes the one of max_level, so surplus elements are dropped
    // even when both limits are met at once. If only max_level is met, the list keeps its length.
    if (next.width <= margin.window.width || next.height <= margin.window.height) {
      levels.resize((level + 1) * step);
      return level;
    }
    if (level >= max_level) return level;
    if (!margin.make_next_level(current, levels[(level + 1) * step])) return kUnfinished;
  }
}

}  // namespace

bool Margin::create(ivx::Mat& level, ivx::Size size, int type) const {
  // The buffer has to be compared with its border included, or one that fits would look too small.
  // A 320 x 240 level with a 21 x 21 window needs 362 x 282 pixels.
  level = widened(level, window);
  if (!create_matrix(level, size + window * 2, type)) return false;
  level = level({ivx::Point(window), size});
  return true;
}

void Margin::fill(const ivx::Mat& level) const {
  if (is_transparent(border)) return;
  // Other cores have just written the rows, and the padding would wait for each end in turn.
  const auto bytes = plane_of<const uint8_t>(widened(level, window));
  // One end of a row is the border and the window.width + 1 pixels that a reflection reads to fill
  // it: 43 pixels for a window 21 wide.
  const int reach = (2 * window.width + 1) * static_cast<int>(level.elemSize());
  for (const int left : {0, bytes.width - reach}) {
    prefetch_inside(bytes, {left, 0, reach, bytes.height});
  }
  // The isolated flag makes the border from the level alone. Without it OpenCV would take the
  // parent's pixels around the view, which are not written yet, for a part of the image.
  pad(level, level, window, border | ivx::BORDER_ISOLATED);
}

bool Margin::make_first_level(const ivx::Mat& image, bool try_reuse, ivx::Mat& level) const {
  // The sizes match only if the parent has a full window on all four sides. Reuse then takes the
  // parent's pixels as the border, which an isolated border forbids.
  const bool has_room = widened(image, window).size() == image.size() + window * 2;
  if (try_reuse && has_room && !(border & ivx::BORDER_ISOLATED)) {
    level = image;
    return true;
  }
  // An earlier level 0 may be a view of somebody's image, which is not ours to write over.
  if (!level.u || level.u->refcount > 1) level.release();
  if (!create(level, image.size(), image.type())) return false;
  if (is_transparent(border)) {
    image.copyTo(level);
  } else {
    pad(image, level, window, border);
  }
  return true;
}

bool Margin::make_next_level(const ivx::Mat& previous, ivx::Mat& level) const {
  if (!create(level, halved(previous.size()), previous.type())) return false;
  // The level is not empty here, so the reduction writes into this view. At the edges it reflects
  // the interior of `previous`, whatever `border` says.
  ivx::opt_pyrdown_gu3x3(previous, level, level.size(), ivx::BORDER_REFLECT_101);
  fill(level);
  return true;
}

int ivx::buildOpticalFlowPyramid(InArr img, OutArr pyramid, Size winSize, int maxLevel,
                                 bool withDerivatives, int pyrBorder, int derivBorder,
                                 bool tryReuseInputImage) {
  constexpr Site kSite{
      "int ivx::buildOpticalFlowPyramid(ivx::InArr, ivx::OutArrOfArr, ivx::Size, int, bool, int, "
      "int, bool)",
      "src/Modules/video/src/lkpyramid", 738};
  // Keeps this value if the lambda returns early or throws.
  int last_level = kUnfinished;
  reporting_exceptions(kSite, [&] {
    const Mat image = img.getMat();
    check(image.depth() == CV_8U && winSize.width > 2 && winSize.height > 2,
          "img.depth() == TYPE_8U && win_w > 2 && win_h > 2", kSite);
    Levels* levels = list_of(pyramid);
    if (!check(levels && !image.empty(), "pyramid.isMatVector() && !img.empty()", kSite)) return;

    const int max_level = std::clamp(maxLevel, 0, kLastPossibleLevel);
    const int step = withDerivatives ? 2 : 1;
    // Matrices already in the list survive this, so their buffers can be used again. Four levels
    // with derivatives take 8 elements, with level 3 in element 6 and its derivatives in element
    // 7.
    levels->resize((max_level + 1) * step);
    const Margin derivative_margin{winSize, derivBorder};
    last_level = build_levels(image, *levels, max_level, step, tryReuseInputImage,
                              {winSize, pyrBorder}, withDerivatives ? &derivative_margin : nullptr);
  });
  return last_level;
}

int myBuildOpticalFlowPyramid(ivx::InArr img, ivx::OutArr pyramid, ivx::Size winSize, int maxLevel,
                              bool withDerivatives, int pyrBorder, int /*derivBorder*/,
                              bool tryReuseInputImage) {
  constexpr Site kSite{
      "int myBuildOpticalFlowPyramid(ivx::InArr, ivx::OutArrOfArr, ivx::Size, int, bool, int, int, "
      "bool)",
      "src/optical_flow_opt", 711};
  int last_level = kUnfinished;
  reporting_exceptions(kSite, [&] {
    check(img.kind() == ivx::_InArr::STD_VECTOR_MAT && winSize.width > 2 && winSize.height > 2,
          "_img.kind() == _InArr::STD_VECTOR_MAT && winSize.width > 2 && winSize.height > 2",
          kSite);
    Levels* levels = list_of(pyramid);
    const int step = withDerivatives ? 2 : 1;
    const bool has_image = levels && std::ssize(*levels) >= step && !levels->front().empty();
    if (!check(has_image, "pyramid.isMatVector() && !pyramid[0].empty()", kSite)) return;

    // This second header keeps the source pixels alive while element 0 is replaced. It also raises
    // the reference count, so make_first_level releases that element instead of padding the image
    // over itself.
    const ivx::Mat image = levels->front();
    // Only whole steps count: 5 elements at step 2 give 5 / 2 - 1 = 1 as the last level.
    const int max_level = std::min<int>(maxLevel, std::ssize(*levels) / step - 1);
    last_level = build_levels(image, *levels, max_level, step, tryReuseInputImage,
                              {winSize, pyrBorder}, nullptr);
  });
  return last_level;
}
