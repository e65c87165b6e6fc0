/*
 * Paints a frame of one value along a matrix's edges, in place, through a header that shares the
 * caller's pixels.
 */
#include "kpr/imgproc/border.h"

#include <algorithm>

#include "kpr/core/check.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"void ivx::fillBorder(ivx::InOutArr, int, int, int, int, const Scalar&)",
                     "src/Modules/imgproc/src/border", 190};

}  // namespace

void fillBorder(OutArr dst, int top, int bottom, int left, int right, const Scalar& value) {
  check(top >= 0, "top >= 0", kSite);
  top = std::max(top, 0);
  // The order counts, as right copies left only after left has had its own default: 2, -1, -1, -1
  // paints 2 on each side.
  if (bottom < 0) bottom = top;
  if (left < 0) left = top;
  if (right < 0) right = left;

  reporting_exceptions(kSite, [&] {
    Mat matrix = dst.getMat();
    const int rows = matrix.rows, cols = matrix.cols;
    check(top < rows && bottom < rows && left < cols && right < cols,
          "top < dst.rows && bottom < dst.rows && left < dst.cols && right < dst.cols",
          kSite.at(199));
    // Takes in all that the check above reports, since a side as wide as the matrix meets its
    // opposite. The strips below would then need ranges outside the matrix.
    if (top >= rows - bottom || left >= cols - right) {
      matrix = value;
      return;
    }
    const Range between(top, rows - bottom);
    matrix.rowRange(0, top) = value;
    matrix.rowRange(rows - bottom, rows) = value;
    matrix(between, Range(0, left)) = value;
    matrix(between, Range(cols - right, cols)) = value;
  });
}

}  // namespace ivx
