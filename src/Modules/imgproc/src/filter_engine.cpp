/*
 * Runs a column filter and then a row filter over an image, one output row at a time, through a
 * one-row buffer of intermediate sums. The constructor validates the borders and setFilters must
 * precede apply, which otherwise returns without writing. If the image is a region of a larger
 * matrix, neighbours outside it come from that matrix, and the border rule starts at the parent's
 * edges.
 */
#include "kpr/imgproc/filter_engine.h"

#include <algorithm>
#include <cstdint>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/pixel_border.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/filter_engine";
constexpr Site kInitSite{"ivx::SeparableFilterEngine::SeparableFilterEngine(int, int, int)", kFile,
                         1};
constexpr Site kApplySite{
    "void ivx::SeparableFilterEngine::apply(const ivx::Mat&, ivx::Mat&) const", kFile, 2};

}  // namespace

ColumnFilter::~ColumnFilter() = default;

RowFilter::~RowFilter() = default;

SeparableFilterEngine::SeparableFilterEngine(int bufType, int rowBorderType, int columnBorderType)
    : buffer_type_(bufType), row_border_(rowBorderType), column_border_(columnBorderType) {
  // A constant border is refused because apply passes pointers to existing pixels, and
  // border_index has to name one for each tap.
  served_ =
      check(rowBorderType != BORDER_CONSTANT && columnBorderType != BORDER_CONSTANT,
            "rowBorderType != BORDER_CONSTANT && columnBorderType != BORDER_CONSTANT", kInitSite) &&
      check_pixel_border(rowBorderType, kInitSite) &&
      check_pixel_border(columnBorderType, kInitSite);
}

void SeparableFilterEngine::setFilters(const Ptr<ColumnFilter>& colFilter,
                                       const Ptr<RowFilter>& rowFilter, int colAnchor,
                                       int rowAnchor) {
  column_filter_ = colFilter;
  row_filter_ = rowFilter;
  anchor_ = {rowAnchor, colAnchor};
}

void SeparableFilterEngine::apply(const Mat& src, Mat& dst) const {
  if (!served_ || !column_filter_ || !row_filter_ || src.empty() || dst.empty()) return;
  reporting_exceptions(kApplySite, [&] {
    Size whole;
    Point offset;
    src.locateROI(whole, offset);
    const uchar* parent = src.data - offset.y * src.step[0] - offset.x * src.elemSize();

    // In the parent's columns, the buffer spans left..right, and the image inner_left..inner_right.
    const int left = offset.x - anchor_.x;
    // A region 10 wide at offset 3 of a parent 14 wide, with anchor 2 and ksize 5, gives left 1
    // and right 15. Columns 1..13 are real, and column 14 needs the border rule.
    const int right = left + src.cols + row_filter_->ksize - 1;
    const int inner_left = std::max(left, 0);
    const int inner_right = std::min(right, whole.width);
    Mat buffer;
    if (!create_matrix(buffer, {right - left, 1}, buffer_type_)) return;
    const auto rows = make_scratch<const uchar*>(column_filter_->ksize);
    if (!rows) return;

    for (int y = 0; y < src.rows; ++y) {
      const auto filter_columns = [&](int x, int count) {
        const int column = border_index(x, whole.width, row_border_);
        for (int i = 0; i < column_filter_->ksize; ++i) {
          const int row = border_index(offset.y + y - anchor_.y + i, whole.height, column_border_);
          rows[i] = parent + row * src.step[0] + column * src.elemSize();
        }
        (*column_filter_)(rows.get(), buffer.ptr(0, x - left), count * src.channels());
      };
      // Outside the parent, neighbouring positions need not map to consecutive columns, so they
      // are filtered one by one. The inner run is contiguous and takes a single call.
      for (int x = left; x < inner_left; ++x) filter_columns(x, 1);
      filter_columns(inner_left, inner_right - inner_left);
      for (int x = inner_right; x < right; ++x) filter_columns(x, 1);
      (*row_filter_)(buffer.data, dst.ptr(y), src.cols, src.channels());
    }
  });
}

}  // namespace ivx
