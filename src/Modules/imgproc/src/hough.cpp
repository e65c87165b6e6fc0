/*
 * Finds straight lines in a binary image. Hough lets each non-zero pixel vote for the lines
 * through it, in an accumulator with a row per angle and a column per signed distance from the
 * origin. HoughPeaks picks strong, separated cells, and the two HoughLines overloads turn peaks
 * back into distance and angle pairs or into the end points of lit runs. The rho, theta and range
 * used for voting must be used again when peaks are converted, or the cells are read as other
 * lines.
 */
#include "kpr/imgproc/hough.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "kpr/core/matrix.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr char kFile[] = "src/Modules/imgproc/src/hough";
constexpr Site kVotesSite{"void ivx::Hough(ivx::InArr, ivx::OutArr, double, double, ivx::Range)",
                          kFile, 7};
constexpr Site kPeaksSite{
    "void ivx::HoughPeaks(ivx::InArr, ivx::vector<ivx::Point_<int> >&, unsigned int, int, double)",
    kFile, 75};
constexpr Site kPairsSite{
    "void ivx::HoughLines(ivx::InArr, ivx::vector<ivx::Vec<double, 2> >&, unsigned int, int, "
    "double, double, double, ivx::Range)",
    kFile, 1};
constexpr Site kSegmentsSite{
    "void ivx::HoughLines(ivx::InArr, ivx::InArr, const ivx::vector<ivx::Point_<int> >&, "
    "ivx::vector<ivx::Vec<double, 6> >&, double, double, double, double, ivx::Range)",
    kFile, 136};

constexpr int kHalfTurn = 180;
constexpr int kHalfOfMaximum = -1;  // as a threshold
// Caps the accumulator so that its size in bytes still fits a signed 32-bit integer.
constexpr int kMaxCells = std::numeric_limits<int32_t>::max() / sizeof(int32_t);

double radians(double degrees) { return degrees * std::numbers::pi / kHalfTurn; }

// Range::all() starts at the smallest int, which is no usable angle, so it is mapped to 0.
int first_angle(Range range) { return range == Range::all() ? 0 : range.start; }

// In degrees; 0 for an empty or a reversed range.
int span_of(Range range) {
  if (range == Range::all()) return kHalfTurn;
  // Widened first, since the difference of two ints can overflow. Spans beyond half a turn wrap
  // into 1..180: 180 stays 180, 181 becomes 1 and 360 becomes 180.
  const int64_t span = int64_t{range.end} - range.start;
  return span > 0 ? static_cast<int>((span - 1) % kHalfTurn) + 1 : 0;
}

bool check_image_and_steps(const Mat& image, double rho, double theta, const Site& site) {
  return check(image.type() == CV_8UC1 && rho > 0 && theta > 0,
               "BW.type() == TYPE_8U && rho > 0 && theta > 0", site);
}

// Empty after a report, where steps that are too fine ask for more than could be had.
Size accumulator_size(const Mat& image, int span, float inverse_rho, double theta) {
  const double width = image.cols, height = image.rows;
  const int angles = round_to_int(span / std::max(theta, DBL_EPSILON));
  // The diagonal bounds any pixel's distance from the origin. A 30 x 40 image at rho 1 has reach
  // 50, hence 101 columns for -50..50.
  const int reach = round_to_int(std::sqrt(width * width + height * height) * inverse_rho);
  // Multiplied in double, so that the test itself cannot overflow. Taking at least one angle keeps
  // the width bounded even when the angle count rounds to 0.
  if ((2.0 * reach + 1) * std::max(angles, 1) <= kMaxCells) return {2 * reach + 1, angles};
  report(StsOutOfRange, "The steps are too fine for an accumulator", kVotesSite);
  return {};
}

// normals[n] is the cosine and the sine of row n's angle, over rho.
void cast_votes(Plane<const uint8_t> image, const Point2f* normals, Plane<int32_t> votes) {
  const int reach = votes.width / 2;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.row(y)[x]) continue;
      for (int n = 0; n < votes.height; ++n) {
        const int distance = round_to_int(normals[n].x * x + normals[n].y * y);
        // Column reach stands for distance 0: with reach 50, distance -7 votes in column 43. The
        // clamp keeps the index inside the row whatever the rounding does.
        ++votes.row(n)[std::clamp(distance, -reach, reach) + reach];
      }
    }
  }
}

// Strongest first. Of two equal neighbours, only the left or the upper one counts.
vector<Point> local_maxima(Plane<const int32_t> votes, int threshold) {
  // Cells outside the accumulator count as 0, so a maximum may lie on its edge.
  const auto at = [&](int x, int y) {
    return x >= 0 && x < votes.width && y >= 0 && y < votes.height ? votes.row(y)[x] : 0;
  };
  vector<Point> maxima;
  for (int y = 0; y < votes.height; ++y) {
    for (int x = 0; x < votes.width; ++x) {
      const int value = votes.row(y)[x];
      if (value > threshold && value != 0 && value > at(x - 1, y) && value >= at(x + 1, y) &&
          value > at(x, y - 1) && value >= at(x, y + 1)) {
        maxima.emplace_back(x, y);
      }
    }
  }
  std::stable_sort(maxima.begin(), maxima.end(),
                   [&](Point a, Point b) { return at(a.x, a.y) > at(b.x, b.y); });
  return maxima;
}

struct Line {
  double distance;
  double angle;
};

// Reverses the column and row mapping of the votes. In 101 columns with rho 1, theta 1 and the
// full range, peak (43, 30) gives distance -7 and an angle of 30 degrees, returned in radians.
Line line_of(Point peak, int columns, double rho, double theta, Range range) {
  const int reach = (columns - 1) / 2;
  return {(static_cast<double>(peak.x) - reach) * rho,
          radians(first_angle(range) + peak.y * theta)};
}

// From top to bottom for a steep line, else from left to right.
cv::LineIterator walk_along(const Mat& image, Line line) {
  const double r = line.distance, c = std::cos(line.angle), s = std::sin(line.angle);
  const auto at_row = [&](int y) { return Point(round_to_int((r - y * s) / c), y); };
  const auto at_column = [&](int x) { return Point(x, round_to_int((r - x * c) / s)); };
  // With 4-connectivity each step moves along one axis, so a diagonal from (0, 0) to (3, 3) visits
  // 7 pixels. Run lengths are counted in these steps, not in Euclidean distance.
  constexpr int kConnectivity = 4;
  // The end points may lie outside the image, one of them a row past the end; LineIterator clips
  // the line to the image.
  if (std::abs(s) < std::abs(c)) return {image, at_row(0), at_row(image.rows), kConnectivity};
  return {image, at_column(0), at_column(image.cols), kConnectivity};
}

// Splits the walk into runs of non-zero pixels that may contain gaps of up to max_gap. With
// max_gap 2, two dark pixels are bridged and a third closes the run. Gap pixels do not add to
// count, and last stays on the latest lit pixel, so trailing gaps are not part of a segment.
void append_runs(cv::LineIterator walk, double min_length, double max_gap,
                 vector<Vec<double, 6>>& segments) {
  Point first, last;
  int count = 0, gap = 0;
  const auto end_run = [&] {
    // The first test stops an empty run from being emitted when min_length is negative.
    if (count > 0 && count > min_length) {
      segments.emplace_back(first.x, first.y, last.x, last.y, 0, 0);
    }
    count = gap = 0;
  };
  for (int i = 0; i < walk.count; ++i, ++walk) {
    if (**walk) {
      last = walk.pos();
      if (count++ == 0) first = last;
      gap = 0;
    } else if (++gap > max_gap) {
      end_run();
    }
  }
  // Closes a run that is still open where the walk leaves the image.
  end_run();
}

}  // namespace

void Hough(InArr BW, OutArr H, double rho, double theta, Range theta_rg) {
  reporting_exceptions(kVotesSite, [&] {
    const Mat image = BW.getMat();
    const bool valid = check_image_and_steps(image, rho, theta, kVotesSite);
    const int span = span_of(theta_rg);
    check(span > 0, "!theta_rg.empty()", kVotesSite.at(15));

    const auto inverse_rho = static_cast<float>(1 / std::max(rho, DBL_EPSILON));
    // Invalid input or an empty angle range leads to an empty size, and the function then returns
    // before voting.
    const Size size = valid ? accumulator_size(image, span, inverse_rho, theta) : Size();
    const Mat accumulator = output_matrix(H, size, CV_32SC1);
    if (accumulator.empty()) return;
    const auto votes = plane_of<int32_t>(accumulator);
    fill_plane(votes, 0);

    const auto normals = make_scratch<Point2f>(size.height);
    if (!normals) return;
    double angle = radians(first_angle(theta_rg));
    // Dividing the normals by rho beforehand makes the dot product in cast_votes come out directly
    // in columns.
    for (int n = 0; n < size.height; ++n, angle += radians(theta)) {
      normals[n] = {static_cast<float>(std::cos(angle) * inverse_rho),
                    static_cast<float>(std::sin(angle) * inverse_rho)};
    }
    cast_votes(plane_of<const uint8_t>(image), normals.get(), votes);
  });
}

void HoughPeaks(InArr H, vector<Point>& peaks, unsigned numpeaks, int threshold,
                double NHoodSizeRatio) {
  peaks.clear();
  reporting_exceptions(kPeaksSite, [&] {
    const Mat accumulator = H.getMat();
    if (threshold == kHalfOfMaximum) {
      double maximum = 0;
      if (!accumulator.empty()) cv::minMaxIdx(accumulator, nullptr, &maximum);
      // A maximum of 40 gives a threshold of 20, and local_maxima then wants more than 20 votes.
      threshold = round_to_int(0.5 * maximum);
    }
    check(threshold > 0 && NHoodSizeRatio > 0, "threshold > 0 && NHoodSizeRatio > 0", kPeaksSite);

    const auto votes = plane_of<const int32_t>(accumulator);
    Mat hidden_cells;
    if (votes.empty() || !create_matrix(hidden_cells, {votes.width, votes.height}, CV_8UC1)) return;
    const auto hidden = plane_of<uint8_t>(hidden_cells);
    fill_plane(hidden, 0);
    // A ratio of 0.1 over 180 rows gives a half size of 9. The lower bound of 1 keeps the hidden
    // rectangle from being empty, so the peak's own cell is covered.
    const auto half_of = [&](int side) {
      return std::clamp(round_to_int(NHoodSizeRatio * 0.5 * side), 1, side);
    };
    const Point half(half_of(votes.width), half_of(votes.height));

    for (const Point peak : local_maxima(votes, threshold)) {
      if (peaks.size() == numpeaks) break;
      if (hidden.row(peak.y)[peak.x]) continue;
      peaks.push_back(peak);
      // Peaks arrive strongest first, so this suppresses weaker ones nearby. The rectangle
      // excludes its far edge, covering -9..8 around the peak for a half size of 9, and is clipped
      // to the accumulator.
      hidden_cells(Rect(peak - half, peak + half) & Rect({}, hidden_cells.size())) = 1;
    }
  });
}

void HoughLines(InArr BW, vector<Vec<double, 2>>& lines, unsigned numpeaks, int threshold,
                double NHoodSizeRatio, double rho, double theta, Range theta_rg) {
  lines.clear();
  reporting_exceptions(kPairsSite, [&] {
    Mat accumulator;
    vector<Point> peaks;
    Hough(BW, accumulator, rho, theta, theta_rg);
    HoughPeaks(accumulator, peaks, numpeaks, threshold, NHoodSizeRatio);
    for (const Point peak : peaks) {
      const Line line = line_of(peak, accumulator.cols, rho, theta, theta_rg);
      lines.emplace_back(line.distance, line.angle);
    }
  });
}

void HoughLines(InArr BW, InArr H, const vector<Point>& peaks, vector<Vec<double, 6>>& lines,
                double minLength, double maxGap, double rho, double theta, Range theta_rg) {
  lines.clear();
  check(minLength > 0 && maxGap > 0, "minLength > 0 && maxGap > 0", kSegmentsSite);
  reporting_exceptions(kSegmentsSite, [&] {
    const Mat image = BW.getMat();
    check_image_and_steps(image, rho, theta, kSegmentsSite.at(137));
    if (image.empty()) return;
    for (const Point peak : peaks) {
      // H serves just for its column count, from which line_of finds the column of distance 0.
      const Line line = line_of(peak, H.getMat().cols, rho, theta, theta_rg);
      // A line that is further away misses the image, and its ends might not be ints.
      if (std::isfinite(line.angle) && std::abs(line.distance) <= image.cols + image.rows) {
        append_runs(walk_along(image, line), minLength, maxGap, lines);
      }
    }
  });
}

}  // namespace ivx
