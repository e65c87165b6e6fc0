/*
 * Computes ORB descriptors by comparing pixels at pattern points around a keypoint. The turned and
 * the upright form share describe and differ in how a pattern point becomes an offset. get_desc
 * uses the turned form on a pyramid level, while getDesc uses the upright one on an image from
 * prepare. The offsets from prepare depend on the row step of that image, so the two must be
 * passed on together. Rows start as zeros, and a point that cannot be described keeps a zero row.
 */
#include "kpr/features2d/orb_descriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Modules/features2d/src/orb_pyramid.h"
#include "Modules/features2d/src/pixels.h"
#include "kpr/features2d/orb.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/features2d/src/orb";
constexpr Site kRotatedSite{
    "void ivx::get_orb(const ivx::KeyPoint&, const ivx::Mat&, const Point*, ivx::uchar*, int, int)",
    kFile, 739};
constexpr Site kUprightSite{
    "void ivx::get_orb_no_rotate(const Point2f&, const ivx::Mat&, const int*, ivx::uchar*, int, "
    "int)",
    kFile, 846};
constexpr Site kLevelSite{
    "void ivx::get_desc(const ivx::Mat&, const KeyPointList&, ivx::Mat&, const "
    "ivx::vector<ivx::Point_<int> >&, int, int, ivx::InArr)",
    kFile, 861};
constexpr Site kPrepareSite{
    "void ivx::ORBFeatureDetector::prepare(ivx::InArr, ivx::OutArr, ivx::vector<int>&)", kFile, 1};
constexpr Site kPointsSite{
    "void ivx::ORBFeatureDetector::getDesc(ivx::InArr, const ivx::vector<int>&, const "
    "ivx::vector<ivx::Point_<float> >&, ivx::OutArr, ivx::OutArr)",
    kFile, 1493};

constexpr int kMaxPointsPerByte = 16;

// A byte holds eight 1-bit codes from 2 points each, or four 2-bit codes from 3 or 4 points each:
// 16, 12 or 16 points.
constexpr int points_per_byte(int wta_k) { return wta_k == 3 ? 12 : kMaxPointsPerByte; }

template <class Pattern>
bool check_pattern(const Pattern& pattern, int dsize, int wta_k, const Site& site) {
  // With WTA_K 2, a descriptor of 32 bytes needs 512 points. Without this check describe would
  // read past the end of the pattern.
  return check(std::ssize(pattern) >= int64_t{dsize} * points_per_byte(wta_k),
               "pattern covers the descriptor", site);
}

// Which of 2, 3 or 4 pixels is the brightest.
int winner(const uint8_t* t, int wta_k) {
  const int of_first_two = t[1] > t[0];
  if (wta_k == 2) return of_first_two;
  if (wta_k == 3) return t[2] > t[1] ? (t[2] > t[0] ? 2 : 0) : of_first_two;
  // The two pairs play off. Within a pair a tie goes to the earlier pixel, but a tie between pairs
  // goes to the second one: 10, 40, 40, 5 gives 2.
  return std::max(t[0], t[1]) > std::max(t[2], t[3]) ? of_first_two : t[3] > t[2] ? 3 : 2;
}

// offset_of(j) is where pattern point j lies from the centre.
template <class OffsetOf>
void describe(const Point2f& point, const Mat& image, OffsetOf offset_of, uchar* descriptor,
              int dsize, int wta_k, const Site& site) {
  // The codes are merged in with |=, so the bytes must start at 0. The early returns below also
  // leave a zero descriptor this way.
  std::fill_n(descriptor, dsize, 0);
  const Point centre = nearest_pixel(point);
  if (!centre.inside({0, 0, image.cols, image.rows})) return;
  if (wta_k < 2 || wta_k > 4) {
    report(StsBadSize, "Wrong WTA_K. It can be only 2, 3 or 4.", site);
    return;
  }

  const Surroundings pixels(image);
  const int count = points_per_byte(wta_k);
  const int code_bits = wta_k == 2 ? 1 : 2;
  for (int i = 0; i < dsize; ++i) {
    uint8_t samples[kMaxPointsPerByte] = {};
    for (int j = 0; j < count; ++j) {
      // Added in 64 bits so that a large offset cannot wrap back into the image.
      const cv::Point2l at = cv::Point2l(centre.x, centre.y) + offset_of(i * count + j);
      if (!pixels.holds(at.x, at.y)) {
        // One unreadable sample voids the whole descriptor. Only the bytes before i have been
        // written, so only these need to be reset.
        std::fill_n(descriptor, i, 0);
        return;
      }
      samples[j] = *pixels.at(at.x, at.y);
    }
    for (int code = 0; code * code_bits < 8; ++code) {
      // The first code takes the lowest bits. With WTA_K 3, winners 1, 0, 2, 1 give 1 + 0 + 32 +
      // 64 = 97.
      descriptor[i] |= winner(&samples[code * wta_k], wta_k) << (code * code_bits);
    }
  }
}

// Returns a header that shares the output's memory, or an empty matrix if the output could not be
// created, which callers test for.
Mat zeroed_output(OutArr output, Size size) {
  if (!create_output(output, size, CV_8UC1)) return {};
  Mat matrix = output.getMat();
  fill_plane(plane_of<uint8_t>(matrix), 0);
  return matrix;
}

}  // namespace

void get_orb(const KeyPoint& keypoint, const Mat& image, const Point* pattern, uchar* descriptor,
             int dsize, int WTA_K) {
  constexpr int kBits = 15;
  constexpr int kHalf = 1 << (kBits - 1);
  const double radians = keypoint.angle * (std::numbers::pi / 180);
  const int64_t cosine = round_to_int(std::cos(radians) * (1 << kBits));
  const int64_t sine = round_to_int(std::sin(radians) * (1 << kBits));
  // Rotates in fixed point with 15 fraction bits, where adding half before the shift rounds to the
  // nearest pixel. At 90 degrees the cosine is 0 and the sine 32768, so the point (3, 1) becomes
  // (-1, 3).
  const auto turned = [&](int j) {
    const Point& p = pattern[j];
    return cv::Point2l((p.x * cosine - p.y * sine + kHalf) >> kBits,
                       (p.x * sine + p.y * cosine + kHalf) >> kBits);
  };
  describe(keypoint.pt, image, turned, descriptor, dsize, WTA_K, kRotatedSite);
}

void get_orb_no_rotate(const Point2f& point, const Mat& image, const int* offsets,
                       uchar* descriptor, int dsize, int WTA_K) {
  // A padded row is longer than the patch is wide, so the nearest row is the one that was meant.
  const auto step = static_cast<int64_t>(image.step[0]);
  // Undoes x + y * step. With a step of 100, offset 298 rounds to row 3 and leaves x = -2, where
  // plain division would give row 2 and x = 98.
  const auto upright = [&](int j) {
    const int64_t y = round_to_int(static_cast<double>(offsets[j]) / step);
    return cv::Point2l(offsets[j] - y * step, y);
  };
  describe(point, image, upright, descriptor, dsize, WTA_K, kUprightSite);
}

void get_desc(const Mat& image, const KeyPointList& keypoints, Mat& descriptors,
              const vector<Point>& pattern, int dsize, int WTA_K, InArr mask) {
  check(image.type() == CV_8UC1, "image.type() == TYPE_8UC1", kLevelSite);
  reporting_exceptions(kLevelSite, [&] {
    int count = static_cast<int>(keypoints.size());
    // Comes before the check of the pattern, so a pattern that is too short still yields a row of
    // zeros for each keypoint.
    if (zeroed_output(descriptors, {dsize, count}).empty()) return;
    if (!check_pattern(pattern, dsize, WTA_K, kLevelSite)) return;

    const Mat wanted = mask.getMat();
    if (!wanted.empty()) {
      check(wanted.total() == keypoints.size(), "mask.total() == keypoints.size()",
            kLevelSite.at(874));
      // A mask of another type selects nothing, and one that is too short leaves the points beyond
      // it undescribed. Their rows stay zero.
      count = static_cast<int>(std::min(keypoints.size(), is_grey(wanted) ? wanted.total() : 0));
    }
    for (int i = 0; i < count; ++i) {
      // Skipped points keep their row, so row i still belongs to keypoint i.
      if (!wanted.empty() && wanted.at<uchar>(i) == 0) continue;
      get_orb(keypoints[i], image, pattern.data(), descriptors.ptr(i), dsize, WTA_K);
    }
  });
}

void ORBFeatureDetector::prepare(InArr image, OutArr prepared, vector<int>& offsets) const {
  // Cleared first, so that after a failure no offsets for another image remain.
  offsets.clear();
  reporting_exceptions(kPrepareSite, [&] {
    const Mat source = image.getMat();
    const int b = border_of(*this);
    if (!check(!source.empty() && is_grey(source), "image.type() == TYPE_8UC1", kPrepareSite) ||
        !create_output(prepared, padded(source.size(), b), CV_8UC1)) {
      return;
    }
    Mat output = prepared.getMat();
    // BORDER_ISOLATED reflects the source's own pixels even if it is a view into a larger image.
    // The border must be filled before the blur, which reads 3 pixels beyond the interior.
    cv::copyMakeBorder(source, output, b, b, b, b, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
    // A view into output, so the blur writes straight into the prepared image and leaves its
    // border unblurred.
    Mat interior = output({{b, b}, source.size()});
    blur7x7(interior);

    vector<Point> pattern;
    buildPartterns(pattern);
    const int step = static_cast<int>(output.step[0]);
    for (const Point& point : pattern) offsets.push_back(point.x + point.y * step);
  });
}

void ORBFeatureDetector::getDesc(InArr prepared, const vector<int>& offsets,
                                 const vector<Point2f>& points, OutArr descriptors,
                                 OutArr status) const {
  check(patch_size >= 2 && descriptors.needed(), "patch_size >= 2 && _descriptors.needed()",
        kPointsSite);
  reporting_exceptions(kPointsSite, [&] {
    const Mat image = prepared.getMat();
    if (points.empty() || image.empty()) return;
    const int count = static_cast<int>(points.size());
    const int b = border_of(*this);
    const Size size = padded(image.size(), -b);
    // Cuts the border off again, so points are given in the coordinates of the image that went
    // into prepare. The view keeps the row step on which the offsets rest.
    const Mat interior = size.empty() ? Mat() : image({{b, b}, size});

    Mat rows = descriptors.needed() ? zeroed_output(descriptors, {kDescriptorBytes, count}) : Mat();
    Mat usable = status.needed() ? zeroed_output(status, {count, 1}) : Mat();
    if (status.needed() && !check(usable.total() == points.size(),
                                  "status.total() == keypoints.size()", kPointsSite.at(1540))) {
      return;
    }
    // Without a usable pattern the loop still fills in the status.
    const bool describes =
        !rows.empty() && check_pattern(offsets, kDescriptorBytes, WTA_K, kPointsSite);
    for (int i = 0; i < count && !interior.empty(); ++i) {
      if (status.needed()) {
        const Point c = nearest_pixel(points[i]);
        // Applies only if a status is wanted: such a point then gets status 0 and no descriptor.
        // Otherwise describe alone decides, by whether it can read all the samples.
        if (c.x < b || c.x > size.width - b || c.y < b || c.y > size.height - b) continue;
        usable.at<uchar>(i) = 1;
      }
      if (!describes) continue;
      get_orb_no_rotate(points[i], interior, offsets.data(), rows.ptr(i), kDescriptorBytes, WTA_K);
    }
  });
}

// Passes on only the positions, in their order. The upright form does not use the keypoints'
// angles.
void ORBFeatureDetector::getDesc(InArr prepared, const vector<int>& offsets,
                                 const KeyPointList& keypoints, OutArr descriptors,
                                 OutArr status) const {
  reporting_exceptions(kPointsSite, [&] {
    vector<Point2f> points;
    KeyPoint::convert(keypoints, points);
    getDesc(prepared, offsets, points, descriptors, status);
  });
}

}  // namespace ivx
