// From examples to a table of filters, by least squares.
//
// A filter is fitted as the centre tap plus weights on the other taps' differences from it, so its
// weights sum to one. Most classes are rare. Each is therefore drawn towards the filters
// that serve all classes best, and those towards the bilinear weights.
#pragma once

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/arithmetic.h"
#include "upscale/filter_bank.h"

namespace velmora::tools {

template <int kFactor>
class FilterRegression {
 public:
  using Bank = FilterBank<kFactor>;

  // `cell` is what the filters should have made of `taps`.
  void add_example(const typename Bank::Taps& taps, const uint8_t* cell, int pitch) {
    const int centre = taps[Bank::kCentreTap];
    std::array<int, kColumns> values;
    for (int k = 0; k < kTaps; ++k) values[k] = taps[k] - centre;
    for (int p = 0; p < kPixels; ++p) {
      values[kTaps + p] = cell[p / kFactor * pitch + p % kFactor] - centre;
    }
    Sums& sums = classes_[Bank::classify(taps)];
    for (int k = 0; k < kTaps; ++k) {
      for (int i = 0; i < kColumns; ++i) sums[k][i] += values[k] * values[i];
    }
  }

  void add_examples_of(const FilterRegression& other) {
    for (int c = 0; c < Bank::kClasses; ++c) add(classes_[c], other.classes_[c]);
  }

  std::vector<int16_t> table() const {
    Sums all{};
    for (const Sums& sums : classes_) add(all, sums);
    const Filters common = solve(all, bilinear(0));

    std::vector<int16_t> table(Bank::kEntries);
    // Class 0 is the flat neighbourhood, from which nothing can be learned.
    store(bilinear(kFactor == 2 ? -0.25 : 0), 0, kOne, table.data());
    for (int c = 1; c < Bank::kClasses; ++c) {
      int16_t* entries = &table[c * Bank::kClassEntries];
      store(solve(classes_[c], common), 1, kOne + kTruncationAllowance, entries);
      if (kFactor == 2) entries[Bank::entry(Bank::kCentreTap, 0, 0)] = kOne;
    }
    return table;
  }

 private:
  static constexpr int kTaps = Bank::kTaps;
  static constexpr int kPixels = kFactor * kFactor;
  static constexpr int kColumns = kTaps + kPixels;
  static constexpr int kOne = 1 << Bank::kFractionBits;

  // How firmly a class is held to its prior, in summed squares of grey levels.
  static constexpr double kRidge = 5e4;

  // The library truncates a filter's sum, which would darken textures by half a level. This much
  // more weight makes up for that at mid-grey, and still leaves every flat level as it is.
  static constexpr int kTruncationAllowance = kOne / 256;

  // The normal equations: each tap's products with the taps, then with the cell's pixels. Sums of
  // integers, they are exact in any order.
  using Sums = std::array<std::array<double, kColumns>, kTaps>;
  // By tap and pixel. The centre tap's weights are not used: they are what is left of one.
  using Filters = std::array<std::array<double, kPixels>, kTaps>;

  static void add(Sums& sums, const Sums& more) {
    for (int k = 0; k < kTaps; ++k) {
      for (int i = 0; i < kColumns; ++i) sums[k][i] += more[k][i];
    }
  }

  // For a cell whose first pixel lies `origin` source pixels right of and below the centre tap.
  static Filters bilinear(double origin) {
    const auto tent = [&](int tap, int pixel) {
      return std::max(1 - std::abs(origin + 1.0 * pixel / kFactor - tap), 0.0);
    };
    Filters filters;
    for (int k = 0; k < kTaps; ++k) {
      const auto [dx, dy] = Bank::kOffsets[k];
      for (int p = 0; p < kPixels; ++p)
        filters[k][p] = tent(dx, p % kFactor) * tent(dy, p / kFactor);
    }
    return filters;
  }

  // Gauss-Jordan elimination. The ridge makes the matrix positive definite, which spares pivoting.
  static Filters solve(Sums rows, const Filters& prior) {
    for (int k = 0; k < kTaps; ++k) {
      rows[k][k] += kRidge;
      for (int p = 0; p < kPixels; ++p) rows[k][kTaps + p] += kRidge * prior[k][p];
    }
    for (int pivot = 0; pivot < kTaps; ++pivot) {
      for (int k = 0; k < kTaps; ++k) {
        if (k == pivot) continue;
        const double ratio = rows[k][pivot] / rows[pivot][pivot];
        for (int i = pivot; i < kColumns; ++i) rows[k][i] -= ratio * rows[pivot][i];
      }
    }
    Filters filters;
    for (int k = 0; k < kTaps; ++k) {
      for (int p = 0; p < kPixels; ++p) filters[k][p] = rows[k][kTaps + p] / rows[k][k];
    }
    return filters;
  }

  // Writes a class's entries for the cell's pixels from `first_pixel` on, as far as it has any.
  // Each pixel's weights sum to `total`.
  static void store(const Filters& filters, int first_pixel, int total, int16_t* entries) {
    for (int p = std::max(first_pixel, kPixels - Bank::kPositions); p < kPixels; ++p) {
      const auto put = [&](int tap, int weight) {
        if (!std::in_range<int16_t>(weight)) throw std::range_error("a weight exceeds 16 bits");
        entries[Bank::entry(tap, p % kFactor, p / kFactor)] = static_cast<int16_t>(weight);
      };
      int rest = total;
      for (int k = 0; k < kTaps; ++k) {
        if (k == Bank::kCentreTap) continue;
        const int weight = round_to_int(filters[k][p] * kOne);
        put(k, weight);
        rest -= weight;
      }
      put(Bank::kCentreTap, rest);
    }
  }

  std::vector<Sums> classes_ = std::vector<Sums>(Bank::kClasses);
};

}  // namespace velmora::tools
