/*
 * Estimates noise from how far a plane departs from its own blurred copy where that copy is flat.
 * estimate blurs the plane; count_differences then moves windows over the blurred copy, using two
 * rings of running sums, and counts the differences of flat blocks in a histogram chosen by
 * brightness. summarise turns the histograms into mean squared differences and one overall figure.
 * Of the two public calls, noise_estimate returns that figure and zeroes the bins on failure,
 * while noiseEstBin returns a code and provides the blurred plane itself.
 */
#include "filter/noise_estimate.h"

#include "filter/box/box_filter.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int kLevels = 256;
constexpr int kCounters = 512;  // of a bin's histogram, where a difference d counts at 255 + d
constexpr int kZeroCounter = 255;
// In pixels, so a bin needs at least 63 flat blocks of 16, which make 1008.
constexpr int kMinSamples = 1000;
constexpr int kBlurRadius = 3;
constexpr int kWideBlurRadius = 5;

// Flatness is judged on windows of 8 x 8 pixels, whose central 4 x 4 blocks tile the plane.
constexpr int kWindow = 8;
constexpr int kBlock = 4;
constexpr float kFlatVariance = 8.0f;

template <class Sample>
void append_row(IntegralRing& ring, int32_t* prefix_sums, Sample sample) {
  const int width = ring.width;
  // Unsigned, because the running sums of a large picture may wrap. Differences between them still
  // come out right, as a window's 64 squares add up to at most 4161600.
  uint32_t sum = 0;
  for (int x = 0; x < width; ++x) prefix_sums[x] = sum += sample(x);

  // Fetched before `newest` moves, since row(0) is the newest row.
  const int32_t* previous = ring.row(0);
  ring.newest = (ring.newest + 1) % IntegralRing::kRows;
  int32_t* next = ring.row(0);
  for (int x = 0; x < width; ++x) next[x] = static_cast<uint32_t>(previous[x]) + prefix_sums[x];
}

// The sum of the window that ends on the newest row and starts at column `left`, which is not 0.
float window_total(const IntegralRing& ring, int left) {
  const auto across = [&](const int32_t* row) {
    // Takes off everything up to column left - 1, so left = 1 gives columns 1 to 8.
    return static_cast<uint32_t>(row[left + kWindow - 1]) - row[left - 1];
  };
  // The row eight back holds the sums above the window, so the ring has to keep at least nine
  // rows.
  return static_cast<float>(across(ring.row(0)) - across(ring.row(kWindow)));
}

bool is_flat(const IntegralRing& sums, const IntegralRing& squares, int left) {
  constexpr float kArea = kWindow * kWindow;
  const float sum = window_total(sums, left);
  // The mean square less the squared mean. A window half 100 and half 104 has variance 4 and is
  // flat; half 100 and half 106 has 9 and is not.
  return (window_total(squares, left) - sum * sum / kArea) / kArea < kFlatVariance;
}

// Counts the differences of the flat blocks, in one row of `histograms` for each bin.
int count_differences(Plane<const uint8_t> input, Plane<const uint8_t> blurred,
                      Plane<uint32_t> histograms) {
  const Buffer<int32_t> scratch(nullptr, input.width);
  const Buffer<int32_t> rings(nullptr, 2 * IntegralRing::kRows, input.width);
  if (!scratch || !rings) return kOutOfMemory;
  // The first row of sums builds on the row before it, which must read as zero.
  rings.fill(0);
  IntegralRing sums{rings.row(0), input.width};
  IntegralRing squares{rings.row(IntegralRing::kRows), input.width};

  const int bin_width = kLevels / histograms.height;
  const auto count_block = [&](int left, int top) {
    for (int y = top; y < top + kBlock; ++y) {
      for (int x = left; x < left + kBlock; ++x) {
        const int level = blurred.row(y)[x];
        // With 10 bins each spans 25 levels, and 250 to 255 would fall into an eleventh, so the
        // last bin takes them. A level of 100 over an input of 103 counts at 252.
        ++histograms.clamped_row(level / bin_width)[kZeroCounter + level - input.row(y)[x]];
      }
    }
  };

  for (int y = 0; y < input.height; ++y) {
    // Both rings take every row, even one that ends no window, because each row of sums builds on
    // the previous one.
    noise_integral_add_row(blurred.row(y), scratch.data(), &sums);
    noise_integral_add_row_sq(blurred.row(y), scratch.data(), &squares);
    const int top = y + 1 - kWindow;
    // The first window judged covers rows 4 to 11, and another follows every 4 rows.
    if (top < kBlock || top % kBlock != 0) continue;
    for (int left = 1; left + kWindow <= input.width; left += kBlock) {
      // The window from column 1 counts columns 3 to 6 and the next one 7 to 10, so no pixel
      // counts twice.
      if (is_flat(sums, squares, left)) count_block(left + kBlock / 2, top + kBlock / 2);
    }
  }
  return kOk;
}

// Writes the noise of the bins with enough samples, and returns the overall one.
float summarise(Plane<const uint32_t> histograms, float* noise) {
  float weighted_noise = 0;
  int64_t all_samples = 0;
  for (int bin = 0; bin < histograms.height; ++bin) {
    const uint32_t* counters = histograms.row(bin) + kZeroCounter;
    int64_t samples = 0;
    float squares = 0;
    for (int d = -kZeroCounter; d <= kZeroCounter; ++d) {
      samples += counters[d];
      // Squared about zero, not about the mean difference, so a constant offset from the blurred
      // copy counts as noise too.
      squares += static_cast<float>(counters[d]) * static_cast<float>(d * d);
    }
    // The bin keeps the 0 that estimate put there and has no part in the overall figure.
    if (samples < kMinSamples) continue;
    noise[bin] = squares / static_cast<float>(samples);
    weighted_noise += static_cast<float>(samples) * noise[bin];
    all_samples += samples;
  }
  return all_samples > 0 ? weighted_noise / static_cast<float>(all_samples) : 0;
}

// noise_estimate with a result code. A failure writes neither the bins nor the overall noise.
int estimate(Plane<const uint8_t> input, Plane<uint8_t> blurred, int wide_blur, float* noise,
             int bins, float& overall) {
  if (bins < 1) return kInvalidArgument;
  // More bins than grey levels would make the bin width 0. Entries of `noise` past the 256th stay
  // 0.
  const Buffer<uint32_t> histograms(nullptr, std::min(bins, kLevels), kCounters);
  if (!histograms) return kOutOfMemory;
  histograms.fill(0);

  if (const int result =
          Box_Filter_C1(nullptr, input.data, input.width, input.height, input.pitch, blurred.data,
                        blurred.pitch, wide_blur ? kWideBlurRadius : kBlurRadius)) {
    return result;
  }
  if (const int result = count_differences(input, blurred, histograms.plane())) return result;
  // Nothing can fail after this point, so the results are first written here.
  std::fill_n(noise, bins, 0.0f);
  overall = summarise(histograms.plane(), noise);
  return kOk;
}

}  // namespace

float noise_estimate(const uint8_t* src, int width, int height, int src_pitch, float* noise,
                     int bins, uint8_t* blurred, int blurred_pitch, int wide_blur) {
  float overall = 0;
  const int result =
      estimate({src, width, height, src_pitch}, {blurred, width, height, blurred_pitch}, wide_blur,
               noise, bins, overall);
  // The 0 returned on failure is also what a picture without enough flat blocks gives.
  if (result != kOk) std::fill_n(noise, bins, 0.0f);
  return overall;
}

int noiseEstBin(void* memory, const Image* image, float* overall, float* noise, int bins,
                int wide_blur) {
  constexpr double kNoFigure = 0.0001;
  if (!image || !overall || !noise) return kInvalidArgument;
  const OwnedImage blurred(memory, round_up(image->width, 2), round_up(image->height, 2),
                           VELMORA_FORMAT_GREY);
  if (!blurred) return blurred.result();

  if (const int result =
          estimate(luma_of(*image), luma_of(*blurred), wide_blur, noise, bins, *overall)) {
    return result;
  }
  // Bins short of samples hold 0 and take the overall figure, as does a bin whose own figure is
  // below the threshold.
  const auto has_no_figure = [](float figure) { return figure < kNoFigure; };
  std::replace_if(noise, noise + bins, has_no_figure, *overall);
  return kOk;
}

void noise_integral_add_row(const uint8_t* row, int32_t* scratch, IntegralRing* ring) {
  append_row(*ring, scratch, [=](int x) { return row[x]; });
}

void noise_integral_add_row_sq(const uint8_t* row, int32_t* scratch, IntegralRing* ring) {
  append_row(*ring, scratch, [=](int x) { return row[x] * row[x]; });
}
