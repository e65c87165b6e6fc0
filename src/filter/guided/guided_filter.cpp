/*
 * Smooths an image by fitting it, in each window, as a linear function of a guide, and then
 * applies the averaged coefficients to the guide's pixels. fit_coefficients does the fit for both
 * filters, with a statistics type deciding how moments, covariances and gains are obtained. The
 * full filter is split into two calls, Image_Guide_Compute_a_b and then Image_Guide_Resule with
 * the maps it filled. The fast one does it all in one call: it fits on reduced planes, enlarges
 * the coefficients and applies them at full size.
 */
#include "filter/guided/guided_filter.h"

#include <cmath>
#include <optional>
#include <span>

#include "filter/guided/coefficients.h"
#include "filter/guided/fast_resample.h"
#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// Nothing when memory runs out, which the exported form cannot tell from a threshold of 4.
std::optional<int> magnitude_threshold(void* memory, std::span<const int32_t> values) {
  constexpr int kBinWidth = 4;
  constexpr int kPercentile = 15;
  const auto bin_of = [](int32_t value) {
    // Rounds to the nearest bin: magnitudes 0 and 1 go to bin 0, 2 to 5 to bin 1, and 6 to 9 to
    // bin 2.
    return static_cast<int>(std::abs(static_cast<float>(value)) * (1.0 / kBinWidth) + 0.5);
  };
  int last_bin = 0;
  for (const int32_t value : values) last_bin = std::max(last_bin, bin_of(value));

  // Its size follows the largest magnitude and not the number of values.
  const Buffer<int32_t> counts(memory, last_bin + 1);
  if (!counts) return std::nullopt;
  counts.fill(0);
  for (const int32_t value : values) ++counts[bin_of(value)];

  int budget = static_cast<int>(static_cast<double>(values.size()) * kPercentile * 0.01);
  int bin = 0;
  // Passes over bins as long as they fit whole into the smallest 15 percent. Of 20 values the
  // budget is 3: with counts of 2, 1 and 5, the first two bins use it up, and bin 2 gives a
  // threshold of 8. Without any values the result is 0.
  for (; bin < last_bin && counts[bin] <= budget; ++bin) budget -= counts[bin];
  return bin * kBinWidth;
}

// A gain above 8 needs more than 32 bits here.
int32_t times_gain(int32_t gain, int32_t value) {
  // The shift rounds down: a gain of 0.5, held as 524288, times 101 gives 50.
  return int64_t{gain} * value >> kCoefficientBits;
}

// The full filter takes its statistics from window sums.
struct FromSums {
  GuideWindow window;

  int collect(Plane<const int32_t> input, Plane<int32_t> output) const {
    return window.sums(input, output);
  }
  int32_t mean(int32_t x) const { return window.mean(x); }
  int32_t covariance(int32_t x, int32_t y, int32_t xy) const { return window.covariance(x, y, xy); }
  static int32_t gain(float covariance, float denominator) {
    return gain_of(covariance, denominator);
  }
};

// The fast one takes them from truncated window means, and holds the gain to about 10.
struct FromMeans {
  GuideWindow window;

  int collect(Plane<const int32_t> input, Plane<int32_t> output) const {
    return window.means(input, output);
  }
  static int32_t mean(int32_t x) { return x; }
  static int32_t covariance(int32_t x, int32_t y, int32_t xy) { return xy - x * y; }
  static int32_t gain(float covariance, float denominator) {
    // With a covariance of 500 and a denominator of 20, 200 is below 500, so 50 becomes the
    // denominator and the gain is 10 instead of 25. A zero denominator with a positive covariance
    // takes this path as well.
    const bool too_steep = 10 * denominator < covariance;
    return gain_of(covariance, too_steep ? static_cast<float>(covariance * 0.1) : denominator);
  }
};

// Fits input = b + a * guide in every window, and writes the window means of a and b.
template <class Statistics>
int fit_coefficients(void* memory, Statistics statistics, Plane<const uint8_t> guide,
                     Plane<const uint8_t> input, float eps, Plane<int32_t> a, Plane<int32_t> b) {
  const auto make_buffer = [&] { return Buffer<int32_t>(memory, guide.height, guide.width); };
  const Buffer<int32_t> scratch = make_buffer();
  // The windows' moments: of the guide i, the input p, and their products.
  const Buffer<int32_t> i = make_buffer(), p = make_buffer();
  const Buffer<int32_t> ip = make_buffer(), ii = make_buffer();
  if (!scratch || !i || !p || !ip || !ii) return kOutOfMemory;
  const Plane<int32_t> work = scratch.plane();

  // Multiplies the factors pixel by pixel into `work` and filters that into the moment, so each
  // call overwrites `work`. A single factor is merely widened to 32 bits.
  const auto collect = [&](const Buffer<int32_t>& moment, auto... factors) {
    compute_plane(work, kProduct, factors...);
    return statistics.collect(work, moment.plane());
  };
  if (const int result = collect(i, guide)) return result;
  if (const int result = collect(p, input)) return result;
  if (const int result = collect(ip, guide, input)) return result;
  if (const int result = collect(ii, guide, guide)) return result;

  // From here on, each plane takes the place of one that has served.
  const auto covariance = [=](int x, int y, int xy) { return statistics.covariance(x, y, xy); };
  const Plane<int32_t> covariances = ip.plane(), variances = ii.plane();
  // Works in place: each element of ip is read before its covariance replaces it. i and p must
  // survive, because the offsets below still need them.
  compute_plane(covariances, covariance, i.plane(), p.plane(), ip.plane());
  compute_plane(variances, covariance, i.plane(), i.plane(), ii.plane());

  // A negative eps asks for one derived from the data. The buffer of ip holds the covariances by
  // now, so this cannot move above their computation. A threshold of 8 gives an eps of 16.
  if (eps < 0) {
    const auto threshold = magnitude_threshold(memory, {ip.data(), ip.data() + ip.size()});
    if (!threshold) return kOutOfMemory;
    eps = 2.0f * static_cast<float>(*threshold);
  }

  const auto gain = [=](float cov, float variance) { return statistics.gain(cov, variance + eps); };
  compute_plane(work, gain, covariances, variances);
  // Has to run before `work` is reused: the offsets replace the gains there, and each needs its
  // own window's gain, not the averaged one in `a`.
  if (const int result = statistics.window.means(work, a)) return result;

  const auto offset = [=](int own_gain, int x, int y) {
    // With a gain of 0.5, a guide mean of 100 and an input mean of 60, the offset is 60 - 50 = 10.
    // A guide pixel of 120 then becomes 10 + 60 = 70.
    return statistics.mean(y) - times_gain(own_gain, statistics.mean(x));
  };
  compute_plane(work, offset, work, i.plane(), p.plane());
  return statistics.window.means(work, b);
}

}  // namespace

int Image_Guide_Compute_a_b(void* memory, const uint8_t* guide, const uint8_t* input,
                            int32_t* a_map, int32_t* b_map, int width, int height, int pitch,
                            int radius, float eps) {
  if (!a_map || !b_map) return kOutOfMemory;
  if (radius < 1) return kInvalidArgument;
  // The one pitch counts elements, so the 32-bit maps have rows as long as those of the pixel
  // planes.
  return fit_coefficients(memory, FromSums{{memory, radius}}, {guide, width, height, pitch},
                          {input, width, height, pitch}, eps, {a_map, width, height, pitch},
                          {b_map, width, height, pitch});
}

// The maps must have the source's pitch, as Image_Guide_Compute_a_b leaves them when given the
// same one; the destination has its own.
void Image_Guide_Resule(const uint8_t* src, uint8_t* dst, int width, int height, int src_pitch,
                        int dst_pitch, const int32_t* a_map, const int32_t* b_map) {
  const auto apply = [](int pixel, int32_t a, int32_t b) {
    // The sum is taken in 64 bits and then limited to 0..255, since a steep gain can carry it far
    // outside.
    return saturate<uint8_t>(int64_t{b} + times_gain(a, pixel));
  };
  compute_plane(Plane<uint8_t>{dst, width, height, dst_pitch}, apply,
                Plane<const uint8_t>{src, width, height, src_pitch},
                Plane<const int32_t>{a_map, width, height, src_pitch},
                Plane<const int32_t>{b_map, width, height, src_pitch});
}

int fastGuidedFilter(void* memory, const uint8_t* guide, uint8_t* input, int width, int height,
                     int radius, float eps, int shift) {
  if (shift != 1 && shift != 2) return kUnsupported;
  const int columns = width >> shift;
  const int rows = height >> shift;
  // A side shorter than the reduction leaves nothing to fit, such as 3 columns with a shift of 2.
  if (radius < 1 || columns <= 0 || rows <= 0) return kInvalidArgument;

  const Buffer<uint8_t> small_guide(memory, rows, columns), small_input(memory, rows, columns);
  const Buffer<int32_t> small_a(memory, rows, columns), small_b(memory, rows, columns);
  if (!small_guide || !small_input || !small_a || !small_b) return kOutOfMemory;

  const auto reduce = [&](const uint8_t* full, const Buffer<uint8_t>& small) {
    return fastBilinearInter_8U(full, small.data(), height, width, 0, shift);
  };
  if (const int result = reduce(guide, small_guide)) return result;
  if (const int result = reduce(input, small_input)) return result;
  // The window's side applies to the reduced planes, so a side of 5 with a shift of 2 spans about
  // 20 full-size pixels.
  if (const int result =
          fit_coefficients(memory, FromMeans{{memory, radius}}, small_guide.plane(),
                           small_input.plane(), eps, small_a.plane(), small_b.plane())) {
    return result;
  }

  const Buffer<int32_t> a(memory, height, width), b(memory, height, width);
  if (!a || !b) return kOutOfMemory;
  // The height and width are those of the full plane, just as when reducing. Enlarging
  // coefficients and not filtered pixels lets the full-size guide supply the fine detail.
  const auto enlarge = [&](const Buffer<int32_t>& small, const Buffer<int32_t>& full) {
    return fastBilinearInter_32I(small.data(), full.data(), height, width, shift, 0);
  };
  if (const int result = enlarge(small_a, a)) return result;
  if (const int result = enlarge(small_b, b)) return result;
  // The result replaces `input`, which has only been read until now, so a failure above leaves it
  // unchanged.
  Image_Guide_Resule(guide, input, width, height, width, width, a.data(), b.data());
  return kOk;
}

int Image_Guide_Abs_Thresh(void* memory, const int32_t* values, int count) {
  // A negative count is treated as an empty list, which gives 0.
  return magnitude_threshold(memory, {values, values + std::max(count, 0)}).value_or(kOutOfMemory);
}
