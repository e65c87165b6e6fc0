// KeyPointsMatching's other way of pairing points: by their ORB descriptors.
#include <cstring>
#include <utility>

#include "align/key_points/matching.h"
#include "kpr/core/matrix.h"
#include "kpr/features2d/matcher.h"
#include "platform/arithmetic.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// Each descriptor followed by its point's x and y, as the gated distance reads them.
bool create_matching_rows(const ivx::Mat& descriptors, const Points& points, ivx::Mat& rows) {
  if (!create_matrix(rows, {descriptors.cols + kRowPositionBytes, descriptors.rows}, CV_8UC1)) {
    return false;
  }
  for (int i = 0; i < descriptors.rows; ++i) {
    // Positions are cut to whole pixels, 12.7 to 12, and go in through memcpy, as the end of a
    // descriptor need not be aligned for an int32_t.
    const int32_t position[] = {truncate_to_int(points[i].x), truncate_to_int(points[i].y)};
    std::memcpy(rows.ptr(i), descriptors.ptr(i), descriptors.cols);
    std::memcpy(rows.ptr(i) + descriptors.cols, position, kRowPositionBytes);
  }
  return true;
}

}  // namespace

int KeyPointsMatching::image_brief_match(ivx::Mat& frame, Points& points, ivx::Mat& descriptors,
                                         std::vector<ivx::DescMatch>& matches) {
  matches.clear();
  return guarded_with_watch([&] {
    // Descriptors that the caller brings are used as they are, and their points must already be in
    // pixels of the flow scale.
    if (descriptors.empty()) {
      if (const int result = Image_Key_Point_Detect(frame, points, descriptors)) return result;
      // They were found at full resolution, and are wanted in the pixels of ref_points.
      for (ivx::Point2f& point : points) point /= static_cast<float>(flow_scale);
    }
    // Nothing to compare is no failure: the list has been cleared and stays empty.
    if (descriptors.empty() || ref_descriptors.empty()) return kOk;
    // Row i is paired with point i, so surplus rows would read beyond the list. Surplus points are
    // merely never matched.
    if (descriptors.rows > std::ssize(points) || ref_descriptors.rows > std::ssize(ref_points)) {
      return kInvalidArgument;
    }

    ivx::Mat reference_rows, frame_rows;
    if (!create_matching_rows(ref_descriptors, ref_points, reference_rows) ||
        !create_matching_rows(descriptors, points, frame_rows)) {
      return kOutOfMemory;
    }
    ivx::BFMatcher(ivx::NORM_HAMMING_COR, /*crossCheck=*/true)
        .match(reference_rows, frame_rows, matches);
    for (ivx::DescMatch& match : matches) {
      // The reference was passed as the query side, while callers expect the frame there. A match
      // of query 3 with train 7 becomes query 7, train 3.
      match = {match.trainIdx, match.queryIdx, 0, match.distance};
    }
    return kOk;
  });
}

int KeyPointsMatching::Image_Key_Point_Track(ivx::Mat& frame, std::vector<ivx::Mat>& pyramid,
                                             Points& points, ivx::Mat& descriptors,
                                             std::vector<ivx::DescMatch>& matches) {
  // Any mode but kMatchDescriptors tracks. Matching by descriptors does not use `pyramid`, and
  // tracking does not use `descriptors`.
  return match_mode == kMatchDescriptors
             ? image_brief_match(frame, points, descriptors, matches)
             : image_optical_flow_match(frame, pyramid, points, matches);
}
