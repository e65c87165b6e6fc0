/*
 * Scores frames by how much neighbouring luma samples differ inside a central window. The window
 * is set once from the first frame and used for the whole range, so that the scores compare. Each
 * frame is then either measured as it is, in bands on threads, or first reduced 4:1 into the
 * scratch and measured on the calling thread. Both ways gather their gradients in the same record,
 * which turns them into a score according to the noise mode.
 */
#include "align/sharpness.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

#include "context/context.h"
#include "platform/arithmetic.h"
#include "platform/band.h"
#include "platform/prefetch.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kReduction = 4;
constexpr int kWindowWidth = 640;  // in measured pixels, whichever the resolution
constexpr int kWindowHeight = 480;
constexpr int kBands = 4;
constexpr float kStrongestShare = 0.05f;

// A window of luma samples that lie `step` bytes apart.
struct Luma {
  Plane<const uint8_t> rows;
  int step;
};

// Bands are added up before score() is called, because the strongest share has to be taken from
// the whole window and not from each band.
struct Gradients {
  std::array<int, 256> histogram{};
  int total = 0;

  void add(const Luma& luma, Band band, int noise_mode) {
    CalcImageVariance_Org_Region(luma.rows.data, luma.step, luma.rows.width, luma.rows.pitch,
                                 band.begin, band.end,
                                 noise_mode < kLowNoise ? histogram.data() : nullptr, &total);
  }

  int score(int noise_mode) const {
    // At high noise the walk goes down from the top bin until the wanted number is used up. Of 100
    // gradients 5 are wanted; with 3 in bin 200 and 10 in bin 150, the sum is 3 * 200 + 2 * 150 =
    // 900.
    if (noise_mode >= kLowNoise) return total;
    const int count = std::accumulate(histogram.begin(), histogram.end(), 0);
    int wanted = round_to_int(kStrongestShare * static_cast<float>(count));
    int sum = 0;
    for (int bin = 255; bin >= 0; --bin) {
      const int taken = std::min(histogram[bin], wanted);
      sum += taken * bin;
      wanted -= taken;
    }
    return sum;
  }
};

// Each job adds to a record of its own, so the threads need no lock.
struct GradientJob {
  Luma luma;
  Band band;
  int noise_mode;
  Gradients* gradients;
  int result = kOk;

  int run() const {
    gradients->add(luma, band, noise_mode);
    return kOk;
  }
};

Luma luma_at(const Image& frame, int pitch, const Rect& window, int width, int height) {
  const int step = Planes(frame).layout().pixel_bytes;
  const Plane<const uint8_t> whole{frame.plane[0], frame.width, frame.height, pitch};
  // In UYVY the luma is the second byte of each pair, so a window at column 100 starts at byte 201
  // of its row.
  const int offset = window.left * step + (frame.format == VELMORA_FORMAT_UYVY ? 1 : 0);
  return {{whole.row(window.top) + offset, width, height, pitch}, step};
}

// Both ends fall on multiples of 4, so the window holds whole cells of the reduction. A length of
// 1002 with a limit of 640 gives 180 to 820, and one of 479 with a limit of 480 gives 0 to 476.
Band central(int length, int limit) {
  const int begin = round_down(std::max(length - limit, 0) / 2, kReduction);
  return {begin, round_down(begin + std::min(length, limit), kReduction)};
}

Rect central_window(const Image& frame, int scale) {
  const Band columns = central(frame.width, kWindowWidth * scale);
  const Band rows = central(frame.height, kWindowHeight * scale);
  return rect_of(columns, rows);
}

// The size of a window's reduction, without its pixels.
Plane<uint8_t> reduced_shape(const Rect& window) {
  const int width = width_of(window) / kReduction;
  return {nullptr, width, height_of(window) / kReduction, round_up(width, 4)};
}

// Each 4 x 4 cell stands for the mean of its pixels at even rows and columns.
template <int kStep>
void reduce_row(const uint8_t* upper, const uint8_t* lower, uint8_t* __restrict reduced,
                int width) {
  for (int x = 0; x < width; ++x) {
    // Offsets are in bytes: with a step of 2, cell 3 reads the bytes 24 and 28 of each row. Adding
    // 2 before the shift rounds the mean to nearest.
    const int left = kReduction * kStep * x, right = left + 2 * kStep;
    reduced[x] = (upper[left] + upper[right] + lower[left] + lower[right] + 2) >> 2;
  }
}

}  // namespace

void CalcImageVariance_Org_Region(const uint8_t* luma, int step, int width, int pitch,
                                  int first_row, int end_row, int* histogram, int* total) {
  const Plane<const uint8_t> rows{luma, width, end_row, pitch};
  // A window of 640 x 480 measured pixels sums to less than 157 million, which fits an int.
  int sum = 0;
  // Row 0 has no row above and column 0 no left neighbour, so both serve as neighbours alone. A
  // later band reads the last row of the band before it, so no gradient is lost where bands meet.
  for (int y = std::max(first_row, 1); y < end_row; ++y) {
    const uint8_t *above = rows.row(y - 1), *row = rows.row(y);
    for (int x = step; x < width * step; x += step) {
      const int gradient = std::abs(row[x - step] - row[x]) + std::abs(above[x] - row[x]);
      sum += gradient;
      // Two differences of at most 255 make at most 510, so halving keeps the index within the 256
      // bins.
      if (histogram) ++histogram[gradient / 2];
    }
  }
  *total += sum;
}

int CalcImageVariance(Image* frame, uint8_t* scratch, int reduced_width, int reduced_height,
                      int frame_pitch, int reduced_pitch, Rect window, int noise_mode) {
  const Luma luma = luma_at(*frame, frame_pitch, window, width_of(window), height_of(window));
  const Plane<uint8_t> reduced{scratch, reduced_width, reduced_height, reduced_pitch};
  const auto reduce = luma.step == 1 ? reduce_row<1> : reduce_row<2>;
  for (int y = 0; y < reduced.height; ++y) {
    // These are the two rows that the next cell row will read, clamped so that the last one stays
    // inside the window.
    for (const int ahead : {kReduction, kReduction + 2}) {
      prefetch({luma.rows.clamped_row(kReduction * y + ahead), luma.rows.width * luma.step, 1});
    }
    reduce(luma.rows.row(kReduction * y), luma.rows.row(kReduction * y + 2), reduced.row(y),
           reduced.width);
  }

  Gradients gradients;
  // The reduction is packed luma, so its step is 1 whatever the frame's format was.
  gradients.add({reduced, 1}, {0, reduced.height}, noise_mode);
  return gradients.score(noise_mode);
}

void* thread_img_variance(void* job) { return run_job<GradientJob>(job); }

int CalcImageVariance_Org(Image* frame, int width, int height, int frame_pitch, Rect window,
                          int noise_mode) {
  const Luma luma = luma_at(*frame, frame_pitch, window, width, height);
  std::array<Gradients, kBands> bands;
  // Counting cannot fail.
  static_cast<void>(run_workers(thread_img_variance, kBands, [&](int band) {
    return GradientJob{luma, band_of(height, kBands, band, /*multiple=*/4), noise_mode,
                       &bands[band]};
  }));

  Gradients all;
  for (const Gradients& band : bands) {
    all.total += band.total;
    for (size_t bin = 0; bin < all.histogram.size(); ++bin) {
      all.histogram[bin] += band.histogram[bin];
    }
  }
  return all.score(noise_mode);
}

int vktImage_variance_compuate(Image** frames, uint8_t* scratch, int* scores, int first, int end,
                               int mode, int noise_mode) {
  const bool full_resolution = mode == kFullResolutionMode;
  // The other frames must be at least as large as the first, whose size sets the window. At 4:1
  // the window is four times as wide and high, so both modes measure at most 640 x 480 samples.
  const Rect window = central_window(*frames[0], full_resolution ? 1 : kReduction);
  const Plane<uint8_t> reduced = reduced_shape(window);
  for (int i = first; i < end; ++i) {
    const int pitch = frames[i]->pitch[0];
    // The scratch is used again for each frame, so afterwards it holds the last reduction. Full
    // resolution does not touch it, and it may then be null.
    scores[i] = full_resolution
                    ? CalcImageVariance_Org(frames[i], width_of(window), height_of(window), pitch,
                                            window, noise_mode)
                    : CalcImageVariance(frames[i], scratch, reduced.width, reduced.height, pitch,
                                        reduced.pitch, window, noise_mode);
  }
  return kOk;
}

int velmora::sharpness_scratch_size(const Image& frame) {
  // This is the same shape that the scoring derives from its first frame, so that frame must be
  // the one given here. A 4000 x 3000 frame needs 640 * 480 = 307200 bytes.
  const Plane<uint8_t> reduced = reduced_shape(central_window(frame, kReduction));
  return reduced.pitch * reduced.height;
}
