#include "upscale/learned_filters.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/simd.h"
#include "platform/workers.h"
#include "upscale/filter_bank.h"

using namespace velmora;

namespace {

constexpr int kLanes = 4;
using Pixels = std::array<uint8_t, kLanes>;

// Four pixels at once, whose weights for a tap lie side by side, `stride` entries after the last.
template <class Bank>
HWY_INLINE Pixels weigh(const typename Bank::Taps& taps, const int16_t* weights, int stride) {
  const hn::FixedTag<int32_t, kLanes> wide;
  const hn::Rebind<uint8_t, decltype(wide)> bytes;
  auto sums = hn::Zero(wide);
  for (int k = 0; k < Bank::kTaps; ++k) {
    sums += load_widened(wide, weights + k * stride) * hn::Set(wide, taps[k]);
  }
  Pixels pixels;
  hn::StoreU(hn::DemoteTo(bytes, hn::ShiftRight<Bank::kFractionBits>(sums)), bytes, pixels.data());
  return pixels;
}

template <int kFactor>
void filter_pixel(uint8_t* seed, std::ptrdiff_t pitch, const int16_t* table) {
  using Bank = FilterBank<kFactor>;
  const typename Bank::Taps taps = Bank::read_taps(seed, kFactor, kFactor * pitch);
  const int16_t* filters = table + Bank::classify(taps) * Bank::kClassEntries;

  if constexpr (kFactor == 2) {
    const Pixels cell = weigh<Bank>(taps, filters, Bank::kPositions);
    seed[1] = cell[1];
    std::memcpy(seed + pitch, &cell[2], 2);
  } else {
    // Spare lanes come after the top row and before the others, which keeps them inside the class.
    constexpr int kSpare = kLanes - kFactor;
    const Pixels top = weigh<Bank>(taps, filters, kFactor - 1);
    std::memcpy(seed + 1, top.data(), kFactor - 1);
    for (int y = 1; y < kFactor; ++y) {
      const Pixels row = weigh<Bank>(taps, filters + Bank::entry(0, 0, y) - kSpare, kFactor);
      std::memcpy(seed + y * pitch, &row[kSpare], kFactor);
    }
  }
}

// The taps lie up to this many seeds from the cell, in the square of 2x and the diamond alike.
constexpr int kReach = 2;

// A cell that the destination cuts off, or whose taps lie beyond it, is filtered in a patch of its
// own, from the seeds of the whole enlargement, and copied as far as the destination reaches.
template <int kFactor, auto kFilterPixel>
void filter_cut_cell(const UpscaleRun& run, int x, int y) {
  constexpr int kSide = 2 * kReach * kFactor + 1;
  std::array<uint8_t, kSide * kSide> patch{};
  uint8_t* seed = patch.data() + kReach * kFactor * (kSide + 1);
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      seed[(dy * kSide + dx) * kFactor] = run.seed(x + dx, y + dy);
    }
  }
  kFilterPixel(seed, kSide, run.table);

  const int left = x * kFactor, top = y * kFactor;
  const int width = std::min(kFactor, run.destination.width - left);
  const int height = std::min(kFactor, run.destination.height - top);
  for (int row = 0; row < height; ++row) {
    const int skip = row == 0 ? 1 : 0;  // the seed itself
    std::memcpy(run.destination.row(top + row) + left + skip, seed + row * kSide + skip,
                width - skip);
  }
}

template <int kFactor, auto kFilterPixel>
void filter_rows(const UpscaleRun& run, int first, int end) {
  const int columns = run.seed_columns(), rows = run.seed_rows();
  const int end_column = std::min(columns, run.source.width - kTextureMargin);
  const int end_row = std::min({divide_up(end, kFactor), rows, run.source.height - kTextureMargin});
  for (int y = std::max(first / kFactor, kTextureMargin); y < end_row; ++y) {
    uint8_t* seeds = run.destination.row(y * kFactor);
    const int whole_columns = y + kReach < rows ? columns - kReach : 0;  // with all their taps
    for_each_textured(run.texture, y, end_column, [&](int x) {
      if (x < whole_columns) {
        kFilterPixel(seeds + x * kFactor, run.destination.pitch, run.table);
      } else {
        filter_cut_cell<kFactor, kFilterPixel>(run, x, y);
      }
    });
  }
}

template <auto kFilterRows>
int filter_stripe(const FilterStripe& stripe) {
  kFilterRows(stripe.run, stripe.rows.begin, stripe.rows.end);
  return kOk;
}

}  // namespace

void Orvanth_2X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table) {
  filter_pixel<2>(seed, pitch, table);
}

void Orvanth_3X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table) {
  filter_pixel<3>(seed, pitch, table);
}

void Orvanth_4X_FilterPixel(uint8_t* seed, int pitch, const int16_t* table) {
  filter_pixel<4>(seed, pitch, table);
}

void Orvanth_2X_FilterRows(const UpscaleRun& run, int first, int end) {
  filter_rows<2, Orvanth_2X_FilterPixel>(run, first, end);
}

void Orvanth_3X_FilterRows(const UpscaleRun& run, int first, int end) {
  filter_rows<3, Orvanth_3X_FilterPixel>(run, first, end);
}

void Orvanth_4X_FilterRows(const UpscaleRun& run, int first, int end) {
  filter_rows<4, Orvanth_4X_FilterPixel>(run, first, end);
}

void* Orvanth_2X_FilterThread(void* stripe) {
  return run_job<FilterStripe, filter_stripe<Orvanth_2X_FilterRows>>(stripe);
}

void* Orvanth_3X_FilterThread(void* stripe) {
  return run_job<FilterStripe, filter_stripe<Orvanth_3X_FilterRows>>(stripe);
}

void* Orvanth_4X_FilterThread(void* stripe) {
  return run_job<FilterStripe, filter_stripe<Orvanth_4X_FilterRows>>(stripe);
}
