// A walk along a segment that needs no image, and clips nothing.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// Steps along a major axis; the other coordinate follows by a division that truncates toward zero.
class VELMORA_API SimpleLineIterator {
 public:
  enum Mode { ALONG_X = 0, ALONG_Y = 1, ALONG_LONGER = 2 };  // any other value is as the last

  // Stands on `start`. A segment without extent on the major axis is reported, and has one point.
  SimpleLineIterator(Point start, Point end, int mode);

  // Moves by n points; a negative n moves back, also before the start. Once the index has reached
  // the count the walk is over, and the point stays where it last was.
  SimpleLineIterator& operator+=(int n);

  bool along_y;
  int count;   // of points, both ends included
  int extent;  // along the major axis
  int index;
  int step;  // along the major axis: 1 or -1
  int dx;
  int dy;
  Point origin;
  Point point;
};

}  // namespace ivx
