// Runs a separable filter over an image: down the columns first, then along the row.
#pragma once

#include "kpr/core/border.h"
#include "kpr/core/types.h"

namespace ivx {

class VELMORA_API ColumnFilter {
 public:
  explicit ColumnFilter(int size) : ksize(size) {}
  virtual ~ColumnFilter();

  // Filters `count` samples of the ksize rows, top one first, into the buffer's type.
  virtual void operator()(const uchar** rows, uchar* dst, int count) = 0;

  int ksize;
};

class VELMORA_API RowFilter {
 public:
  explicit RowFilter(int size) : ksize(size) {}
  virtual ~RowFilter();

  // Filters width + ksize - 1 buffer pixels into `width` pixels, for a source of cn channels.
  virtual void operator()(const uchar* src, uchar* dst, int width, int cn) = 0;

  int ksize;
};

class VELMORA_API SeparableFilterEngine {
 public:
  // The buffer holds what the column filter writes. The borders replicate, reflect or wrap; any
  // other is reported, and the engine then filters nothing.
  SeparableFilterEngine(int bufType, int rowBorderType, int columnBorderType);

  // An anchor is the tap that lies on the pixel being filtered.
  void setFilters(const Ptr<ColumnFilter>& colFilter, const Ptr<RowFilter>& rowFilter,
                  int colAnchor, int rowAnchor);

  // Fills dst, which exists and has src's size. Around a view its parent's pixels are the
  // neighbours, and the borders continue the parent.
  void apply(const Mat& src, Mat& dst) const;

 private:
  int buffer_type_;
  int row_border_;
  int column_border_;
  bool served_;
  Ptr<ColumnFilter> column_filter_;
  Ptr<RowFilter> row_filter_;
  Point anchor_;
};

}  // namespace ivx
