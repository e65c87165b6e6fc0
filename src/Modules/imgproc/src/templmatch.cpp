/*
 * Scores how well two images of equal size and type agree, as a single number. crossCorr checks
 * its arguments and picks an instance of crossCorr_ by depth; that one sums squared differences or
 * products over the pixels and, for the normed methods, divides by the root of the two energies.
 * Arithmetic sets the number types of these sums, and sum_of makes every pass over the pixels.
 */
#include "kpr/imgproc/templmatch.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "kpr/core/matrix.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kSite{"double ivx::crossCorr(ivx::InArr, ivx::InArr, int)",
                     "src/Modules/imgproc/src/templmatch", 87};

// What a sample is read as, and the types in which its products and their sums do not overflow.
template <class T, class Sum>
struct Arithmetic {
  using Sample = T;
  using Product = std::conditional_t<std::is_integral_v<T>, double, T>;
  using Total = double;
};

// Unsigned arithmetic works modulo 2^32: 1 - 3 becomes 2^32 - 2, whose square is 4. The largest
// true square, 65535 * 65535, still fits. Samples are read as unsigned, so a char of -1 counts as
// 255.
template <class T>
struct Arithmetic<T, int> {
  using Sample = std::make_unsigned_t<T>;
  using Product = uint32_t;  // a difference may wrap: its square comes out right
  using Total = uint64_t;
};

// Loops over the size of img1 and reads img2 at the same places, so the sizes must be equal;
// crossCorr checks that first.
template <class Types, class Term>
double sum_of(const Mat& img1, const Mat& img2, Term term) {
  const auto first = plane_of<const typename Types::Sample>(img1);
  const auto second = plane_of<const typename Types::Sample>(img2);
  typename Types::Total total = 0;
  for (int y = 0; y < first.height; ++y) {
    const auto *a = first.row(y), *b = second.row(y);
    for (int x = 0; x < first.width; ++x) total += term(a[x], b[x]);
  }
  return static_cast<double>(total);
}

}  // namespace

template <class T, class Sum>
double crossCorr_(const Mat& img1, const Mat& img2, int method) {
  using Types = Arithmetic<T, Sum>;
  using Product = typename Types::Product;
  const auto squared_difference = [](Product a, Product b) { return (a - b) * (a - b); };
  const auto product = [](Product a, Product b) { return a * b; };

  const double score = method < TM_CCORR ? sum_of<Types>(img1, img2, squared_difference)
                                         : sum_of<Types>(img1, img2, product);
  if (method == TM_SQDIFF || method == TM_CCORR) return score;
  const double energy1 = sum_of<Types>(img1, img1, product);
  const double energy2 = sum_of<Types>(img2, img2, product);
  // For pixels 3, 4 against 6, 8 the products sum to 50 and the energies are 25 and 100, so the
  // normed correlation is 50 / 50 = 1. An all-zero image gives 0 instead of a division by zero.
  return energy1 == 0 || energy2 == 0 ? 0 : score / std::sqrt(energy1 * energy2);
}

// The template is defined only in this source, so code elsewhere can link to just these instances.
template double crossCorr_<unsigned char, int>(const Mat&, const Mat&, int);
template double crossCorr_<char, int>(const Mat&, const Mat&, int);
template double crossCorr_<unsigned short, int>(const Mat&, const Mat&, int);
template double crossCorr_<int, double>(const Mat&, const Mat&, int);
template double crossCorr_<float, double>(const Mat&, const Mat&, int);
template double crossCorr_<double, double>(const Mat&, const Mat&, int);

double crossCorr(InArr img1, InArr img2, int method) {
  using Measure = double (*)(const Mat&, const Mat&, int);
  static constexpr std::array<Measure, CV_DEPTH_MAX> kByDepth = {
      crossCorr_<unsigned char, int>,  crossCorr_<char, int>,
      crossCorr_<unsigned short, int>, crossCorr_<unsigned short, int>,
      crossCorr_<int, double>,         crossCorr_<float, double>,
      crossCorr_<double, double>,      nullptr};

  // Stays 0 when a check fails, which is also the squared-difference score of two equal images.
  double score = 0;
  reporting_exceptions(kSite, [&] {
    const Mat first = img1.getMat(), second = img2.getMat();
    const Measure measure = kByDepth[first.depth()];
    if (check(
            first.rows == second.rows && first.cols == second.cols && first.type() == second.type(),
            "img1.size() == img2.size() && img1.type() == img2.type()", kSite) &&
        check(method >= TM_SQDIFF && method <= TM_CCORR_NORMED,
              "method >= TM_SQDIFF && method <= TM_CCORR_NORMED", kSite.at(88)) &&
        check(measure != nullptr, "func != 0", kSite.at(92))) {
      score = measure(first, second, method);
    }
  });
  return score;
}

}  // namespace ivx
