/*
 * Turns a grey image into two values by comparing each pixel with the mean of the square around
 * it. adaptiveThreshold checks the arguments and has verdicts_for tabulate the answer for each
 * possible difference. threshold_bytes then takes each mean from four entries of an integral
 * image, so the cost per pixel does not grow with blockSize.
 */
#include "kpr/imgproc/thresh.h"

#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "kpr/core/matrix.h"
#include "kpr/imgproc/border.h"
#include "platform/arithmetic.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{
    "void ivx::adaptiveThreshold(ivx::InArr, ivx::OutArr, int, double, int, double)",
    "src/Modules/imgproc/src/thresh", 320};

// The result for each difference between a pixel and its mean, from -255 on.
constexpr int kMaxDifference = 255;
using Verdicts = std::array<uint8_t, 2 * kMaxDifference + 1>;

// Any type but THRESH_BINARY is handled as the inverse one, so the caller has to check type
// beforehand.
Verdicts verdicts_for(int type, double delta, uint8_t on) {
  Verdicts verdicts;
  for (int difference = -kMaxDifference; difference <= kMaxDifference; ++difference) {
    const bool passes =
        type == THRESH_BINARY ? difference > std::ceil(delta) : difference <= -std::floor(delta);
    verdicts[difference + kMaxDifference] = passes ? on : 0;
  }
  return verdicts;
}

void threshold_bytes(Plane<const uint8_t> input, Plane<uint8_t> output, int side,
                     const Verdicts& verdicts) {
  // The integral starts with an extra row and column of zeros, so windows at the top or left edge
  // need no special case.
  Mat integral;
  if (!create_matrix(integral, {input.width + 1, input.height + 1}, CV_32SC1)) return;
  cv::integral(matrix_of(input), integral, CV_32S);
  // The sums of a large image wrap. Taken as unsigned, their differences are still right.
  const auto sums = plane_of<const uint32_t>(integral);
  const uint32_t area = static_cast<uint32_t>(side) * side;

  const int radius = side / 2;
  // Pixels nearer than radius to an edge have no complete window, and the loops below leave them
  // out.
  ivx::fillBorder(matrix_of(output), radius);
  for (int y = 0; y <= input.height - side; ++y) {
    const uint32_t *above = sums.row(y), *below = sums.row(y + side);
    const uint8_t* in = input.row(y + radius);
    uint8_t* out = output.row(y + radius);
    for (int x = 0; x <= input.width - side; ++x) {
      const uint32_t mean = (below[x + side] - below[x] - above[x + side] + above[x]) / area;
      // Nine pixels summing to 1000 have mean 111; a pixel of 120 then reads entry 264, the one
      // for difference 9. The mean is at most 255, so the index cannot fall below 0.
      out[x + radius] = verdicts[in[x + radius] + kMaxDifference - mean];
    }
  }
}

}  // namespace

void adaptiveThreshold(InArr src, OutArr dst, int blockSize, double maxValue, int type,
                       double delta) {
  reporting_exceptions(kSite, [&] {
    const Mat source = src.getMat();
    check(source.type() == CV_8UC1, "src.type() == TYPE_8UC1", kSite);
    if (!check(blockSize % 2 == 1 && blockSize > 1, "is_odd(blockSize) && blockSize > 1",
               kSite.at(321))) {
      return;
    }
    const Mat destination = output_matrix(dst, {source.cols, source.rows}, source.type());
    const auto output = plane_of<uint8_t>(destination);
    // This returns before the type is examined, so an unsupported type goes unreported here.
    if (maxValue < 0) return fill_plane(output, 0);
    if (type != THRESH_BINARY && type != THRESH_BINARY_INV) {
      return report(StsBadFlag, "Unknown/unsupported threshold type", kSite.at(347));
    }
    if (output.empty()) return;
    threshold_bytes(plane_of<const uint8_t>(source), output, blockSize,
                    verdicts_for(type, delta, saturate<uint8_t>(round_to_int(maxValue))));
  });
}

}  // namespace ivx
