/*
 * Matches binary descriptors by comparing all pairs of rows. A row ends in two 32-bit coordinates,
 * and its distance to another is the number of differing descriptor bits plus a penalty when the
 * positions are far apart. batchDistance fills a matrix of these distances, from which match picks
 * the least in each row. A failed check leaves that matrix empty, and match then returns no
 * matches.
 */
#include "kpr/features2d/matcher.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kpr/core/matrix.h"
#include "platform/simd.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr Site kDistanceSite{
    "void ivx::batchDistance(const ivx::Mat&, const ivx::Mat&, ivx::Mat&, int, const ivx::Mat&)",
    "src/Modules/features2d/src/matchers", 1};
constexpr Site kMatchSite{
    "void ivx::BFMatcher::match(const ivx::Mat&, const ivx::Mat&, ivx::vector<ivx::DescMatch>&) "
    "const",
    kDistanceSite.file, 1};

// Applies to each axis by itself: a difference of 100 is still near, 101 is far.
constexpr int kGate = 100;
// Above any Hamming distance of an ORB descriptor, so that every near row beats every far one.
constexpr int kPenalty = 1000;

int differing_bits(const uchar* a, const uchar* b, int length) {
  constexpr int kLanes = 16;
  const hn::FixedTag<uint8_t, kLanes> bytes;
  const hn::Repartition<uint64_t, decltype(bytes)> words;
  auto sums = hn::Zero(words);
  int i = 0;
  // A length of 20 takes one step of 16 bytes here and leaves 4 to the loop below. The sums are
  // kept in 64-bit lanes, so they cannot overflow.
  for (; i + kLanes <= length; i += kLanes) {
    const auto difference = hn::Xor(hn::LoadU(bytes, a + i), hn::LoadU(bytes, b + i));
    sums = hn::Add(sums, hn::SumsOf8(hn::PopulationCount(difference)));
  }
  int count = static_cast<int>(hn::GetLane(hn::SumOfLanes(words, sums)));
  for (; i < length; ++i) count += std::popcount<uchar>(a[i] ^ b[i]);
  return count;
}

// Copied bytewise because a position need not be aligned within its row, and widened so that the
// difference of two coordinates cannot overflow.
int64_t coordinate_at(const uchar* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

int normHamming_cor(const uchar* a, const uchar* b, int len) {
  if (len < kRowPositionBytes) return 0;
  const int length = len - kRowPositionBytes;
  const auto apart = [&](int at) {
    return std::abs(coordinate_at(a + at) - coordinate_at(b + at)) > kGate;
  };
  // The penalty is added once, even if both axes are apart: 12 differing bits and an x that is off
  // by 150 give 1012.
  return differing_bits(a, b, length) + (apart(length) || apart(length + 4) ? kPenalty : 0);
}

void batchDistHammingCor(const uchar* query, const uchar* train, size_t trainStride, int count,
                         int len, int* dist, const uchar* mask) {
  for (int j = 0; j < count; ++j) {
    // A masked pair gets the largest int, so it loses to any pair that was measured.
    dist[j] = !mask || mask[j] ? normHamming_cor(query, train + j * trainStride, len) : INT_MAX;
  }
}

void batchDistance(const Mat& query, const Mat& train, Mat& dist, int normType, const Mat& mask) {
  // Size takes the width first: a column for each train row, a row for each query row.
  const Size size(train.rows, query.rows);
  const bool rows_fit = query.type() == CV_8UC1 && train.type() == CV_8UC1 &&
                        query.cols == train.cols && query.cols >= kRowPositionBytes;
  const bool mask_fits = mask.empty() || (mask.type() == CV_8UC1 && mask.size() == size);
  if (query.empty() || train.empty() ||
      !check(normType == NORM_HAMMING_COR, "normType == NORM_HAMMING_COR", kDistanceSite) ||
      !check(rows_fit, "rows are TYPE_8UC1, equally long and hold a position", kDistanceSite) ||
      !check(mask_fits, "mask.empty() || mask has a byte for each pair", kDistanceSite) ||
      !create_matrix(dist, size, CV_32SC1)) {
    dist.release();
    return;
  }
  for (int i = 0; i < query.rows; ++i) {
    batchDistHammingCor(query.ptr(i), train.data, train.step[0], train.rows, train.cols,
                        dist.ptr<int>(i), mask.empty() ? nullptr : mask.ptr(i));
  }
}

void BFMatcher::match(const Mat& query, const Mat& train, vector<DescMatch>& matches) const {
  matches.clear();
  reporting_exceptions(kMatchSite, [&] {
    // Each row of `distances` picks its nearest column. Cross-checking lets the train rows pick.
    Mat distances;
    ivx::batchDistance(cross_check_ ? train : query, cross_check_ ? query : train, distances,
                       norm_type_);
    if (distances.empty()) return;

    // One slot for each query row. A slot that gets no offer keeps its negative trainIdx and is
    // erased at the end, after which an index in matches need not equal queryIdx.
    matches.resize(query.rows);
    for (int i = 0; i < distances.rows; ++i) {
      const int* row = distances.ptr<int>(i);
      // The first of equal distances wins, so a tie goes to the lowest index.
      const int pick = static_cast<int>(std::min_element(row, row + distances.cols) - row);
      const DescMatch offer(cross_check_ ? pick : i, cross_check_ ? i : pick, 0, row[pick]);
      // With cross-checking several train rows can pick one query. If rows 2 and 5 pick query 3 at
      // distances 40 and 25, row 5 stays.
      matches[offer.queryIdx] = std::min(matches[offer.queryIdx], offer);
    }
    std::erase_if(matches, [](const DescMatch& match) { return match.trainIdx < 0; });
  });
}

}  // namespace ivx
