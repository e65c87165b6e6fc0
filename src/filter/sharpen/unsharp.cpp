/*
 * Sharpens a plane against either a box mean, which Box_SharpenUSM_C1 handles, or a blur and a
 * median together. The second way writes a 5 x 5 blur into the output, takes the 3 x 3 median of
 * that blur into a buffer, and finally replaces the blur with the source plus the mean of the two
 * amplified differences. That last step needs only the same row of three planes, so each worker
 * gets one band and no margins. Because the source is read again after the blur is written, the
 * output has to be another plane.
 */
#include "filter/sharpen/unsharp.h"

#include "filter/median.h"
#include "filter/sharpen/box_unsharp.h"
#include "filter/sharpen/gain.h"
#include "filter/sharpen/gaussian5x5.h"
#include "filter/worker_count.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/progress.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

// Stands in for the caller's sigma, which the median method ignores. A difference of 6 gets about
// 39% of the amount, and one of 18 about 99%.
constexpr int kMedianMethodSigma = 6;

// Sigma and amount take effect only through the gain table, so the zeros passed here change
// nothing.
int sharpen_against_blur(const SharpenBand& band) {
  ImageUSMSharpen_Stripe(band.input.data, band.input.width, band.input.height, band.input.pitch,
                         band.output.data, band.output.pitch, band.rows.begin, band.rows.end,
                         /*mask=*/nullptr, /*sigma=*/0, /*amount=*/0, band.gain_table);
  return kOk;
}

int sharpen_against_both(const SharpenBand& band) {
  ImageUSMSharpen_Stripe02(band.input.data, band.input.width, band.input.height, band.input.pitch,
                           band.output.data, band.median, band.output.pitch, band.rows.begin,
                           band.rows.end, /*mask=*/nullptr, /*sigma=*/0, /*amount=*/0,
                           band.gain_table);
  return kOk;
}

}  // namespace

// The output rows must hold the smoothed plane on entry. The gains are converted to bytes once per
// call, so a call is best given many rows.
void ImageUSMSharpen_Stripe(const uint8_t* src, int width, int height, int src_pitch, uint8_t* dst,
                            int dst_pitch, int first_row, int end_row, Image* /*mask*/,
                            uint8_t /*sigma*/, int /*amount*/, const int32_t* gain_table) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  const DetailAmplifier amplifier(gain_table + kGainCentre);
  for (int y = first_row; y < end_row; ++y) amplifier.amplify(input.row(y), output.row(y), width);
}

void ImageUSMSharpen_Stripe02(const uint8_t* src, int width, int height, int src_pitch,
                              uint8_t* dst, const uint8_t* median, int pitch, int first_row,
                              int end_row, Image* /*mask*/, uint8_t /*sigma*/, int /*amount*/,
                              const int32_t* gain_table) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  // One pitch steps through both the medians and the output.
  const Plane<const uint8_t> medians{median, width, height, pitch};
  const Plane<uint8_t> output{dst, width, height, pitch};
  const TwoDetailAmplifier amplifier(gain_table + kGainCentre);
  for (int y = first_row; y < end_row; ++y) {
    amplifier.amplify(input.row(y), medians.row(y), output.row(y), width);
  }
}

void* thread_image_usm_sharpen(void* job) {
  return run_job<SharpenBand, sharpen_against_blur>(job);
}

void* thread_image_usm_sharpen02(void* job) {
  return run_job<SharpenBand, sharpen_against_both>(job);
}

int Median_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                         uint8_t* dst, int dst_pitch, Image* /*mask*/, int amount,
                         uint8_t /*sigma*/, int limit, int threads) {
  if (!src || !dst || width < 3 || height < 3) return kInvalidArgument;
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};

  if (const int result = gaussian_blur5x5(memory, input, output, threads)) return result;

  // Rows are as long as the output's pitch, not its width, because the stripe takes a single pitch
  // for both planes.
  const Buffer<uint8_t> median(memory, height, dst_pitch);
  const Buffer<int32_t> gains(memory, kGainTableLength);
  // From here on, a failure leaves the blur in the output.
  if (!median || !gains) return kOutOfMemory;
  if (const int result = MedianBlur_8u_C1(dst, dst_pitch, median.data(), dst_pitch, width, height,
                                          /*kernel_size=*/3, threads)) {
    return result;
  }
  // An amount of 100 becomes 150. The product is taken in 64 bits and clamped, so 2000000000 gives
  // the largest int instead of overflowing.
  compute_wei_amount(gains.data(), kMedianMethodSigma, saturate<int>(int64_t{amount} * 3 / 2),
                     limit);

  const int workers = filter_workers(threads);
  return run_workers(thread_image_usm_sharpen02, workers, [&](int worker) {
    // Workers share the source, medians and gains for reading, and each writes only its own band,
    // over the blur it has just read.
    return SharpenBand{input, output, median.data(),
                       band_of(height, workers, worker, /*multiple=*/2), gains.data()};
  });
}

int Guss_Median_SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height,
                              int src_pitch, uint8_t* dst, int dst_pitch, Image* mask, int amount,
                              int /*radius*/, uint8_t sigma, int limit, int threads) {
  // A null dst gives kUnsupported here, but kInvalidArgument from Median_SharpenUSM_C1 called
  // directly.
  if (!dst || dst == src) return kUnsupported;
  return Median_SharpenUSM_C1(memory, src, width, height, src_pitch, dst, dst_pitch, mask, amount,
                              sigma, limit, threads);
}

int SharpenUSM_C1(void* memory, const uint8_t* src, int width, int height, int src_pitch,
                  uint8_t* dst, int dst_pitch, Image* mask, int amount, int triple_radius,
                  uint8_t sigma, int use_median, int limit, int threads, Progress* progress) {
  // Applies to both methods, although Box_SharpenUSM_C1 itself can work in place.
  if (!dst || dst == src) return kUnsupported;
  if (use_median) {
    return Guss_Median_SharpenUSM_C1(memory, src, width, height, src_pitch, dst, dst_pitch, mask,
                                     amount, triple_radius, sigma, limit, threads);
  }
  // The division drops the remainder: 10 gives radius 3. From 0 to 2 the radius is 0, so the
  // window is the pixel itself and nothing changes, and 3071 is the largest value accepted.
  // Progress is passed on only here; the median method does not take it.
  return Box_SharpenUSM_C1(memory, src, width, height, src_pitch, dst, dst_pitch, mask, amount,
                           triple_radius / 3, sigma, limit, threads, progress);
}
