#include "filter/guided/guided_refine.h"

#include <cstring>

#include "filter/guided/coefficients.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/result.h"
#include "platform/simd.h"

using namespace velmora;

namespace {

constexpr int kBlock = 4;
constexpr float kRefineEps = 20.0f;

// One row of a block is handled as one word, so that a vector lane is a block.
uint32_t load_block_row(const uint8_t* pixels) {
  uint32_t word;
  std::memcpy(&word, pixels, kBlock);
  return word;
}

void block_mean_row(const uint8_t* __restrict src, std::ptrdiff_t pitch, uint8_t* __restrict dst,
                    int blocks) {
  constexpr uint32_t kEvenBytes = 0x00FF00FF;
  for (int j = 0; j < blocks; ++j) {
    uint32_t halves = 0;
    for (int y = 0; y < kBlock; ++y) {
      const uint32_t word = load_block_row(src + y * pitch + kBlock * j);
      halves += (word & kEvenBytes) + (word >> 8 & kEvenBytes);
    }
    dst[j] = ((halves & 0xFFFF) + (halves >> 16) + 8) >> 4;
  }
}

// The product has 32 bits, which is ample for gains up to 1.
uint32_t apply_gain(uint32_t a, uint32_t b, uint32_t pixel) {
  const int32_t value = b + (static_cast<int32_t>(a * pixel) >> kCoefficientBits);
  return std::min(std::max(value, 0), 255);
}

void apply_block_row(const uint8_t* src, uint8_t* dst, const int32_t* a, const int32_t* b,
                     int blocks) {
  for (int j = 0; j < blocks; ++j) {
    const uint32_t word = load_block_row(src + kBlock * j);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      result |= apply_gain(a[j], b[j], word >> shift & 255) << shift;
    }
    std::memcpy(dst + kBlock * j, &result, kBlock);
  }
}

// Writes x - y + 128 or x + y - 128, clamped: with 128 taken off, saturating signed arithmetic.
enum class Detail { kExtract, kRestore };

template <Detail kStep>
void combine(Plane<const uint8_t> x, Plane<const uint8_t> y, Plane<uint8_t> output) {
  const auto step = [](auto bytes, const uint8_t* first, const uint8_t* second, uint8_t* out) {
    const hn::RebindToSigned<decltype(bytes)> centred;
    const auto middle = hn::Set(bytes, 128);
    const auto p = hn::BitCast(centred, hn::Xor(hn::LoadU(bytes, first), middle));
    const auto q = hn::BitCast(centred, hn::Xor(hn::LoadU(bytes, second), middle));
    const auto result = kStep == Detail::kExtract ? hn::SaturatedSub(p, q) : hn::SaturatedAdd(p, q);
    hn::StoreU(hn::Xor(hn::BitCast(bytes, result), middle), bytes, out);
  };
  const hn::ScalableTag<uint8_t> many;
  const hn::CappedTag<uint8_t, 1> one;
  const int lanes = hn::Lanes(many);
  for (int row = 0; row < output.height; ++row) {
    const uint8_t* first = x.row(row);
    const uint8_t* second = y.row(row);
    uint8_t* out = output.row(row);
    int i = 0;
    for (; i + lanes <= output.width; i += lanes) step(many, first + i, second + i, out + i);
    for (; i < output.width; ++i) step(one, first + i, second + i, out + i);
  }
}

// Variances are whole numbers below 2^15, so a table saves nearly all divisions. False without
// memory.
bool turn_into_gains(void* memory, const Buffer<int32_t>& variances, float eps) {
  int32_t* values = variances.data();
  const int count = variances.size();
  int32_t largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, values[i]);

  const Buffer<int32_t> table(memory, largest + 1);
  if (!table) return false;
  for (int i = 0; i <= largest; ++i) {
    const auto variance = static_cast<float>(i);
    table[i] = gain_of(variance, eps + variance);
  }
  const int32_t* gains = table.data();
  for (int i = 0; i < count; ++i) values[i] = gains[values[i]];
  return true;
}

}  // namespace

int Sharpen_Image_Guide_Refine(void* memory, const uint8_t* guide, int width, int height,
                               int guide_pitch, uint8_t* sharp, int sharp_pitch, int radius,
                               int /*unused*/) {
  const Plane<const uint8_t> original{guide, width, height, guide_pitch};
  const Plane<uint8_t> sharpened{sharp, width, height, sharp_pitch};
  const int columns = width / kBlock;
  const int rows = height / kBlock;
  if (columns <= 0 || rows <= 0) return kOk;

  const int pitch = round_up(columns, 4);
  const Buffer<uint8_t> small_guide(memory, rows, pitch);
  const Buffer<uint8_t> small_detail(memory, rows, pitch);
  const Buffer<int32_t> a(memory, rows, pitch);
  const Buffer<int32_t> b(memory, rows, pitch);
  // The detail exists a few rows at a time: they stay in the cache, and a failure spoils nothing.
  const Buffer<uint8_t> strip(memory, kBlock, width);
  if (!small_guide || !small_detail || !a || !b || !strip) return kOutOfMemory;

  for (int i = 0; i < rows; ++i) {
    const int y = i * kBlock;
    combine<Detail::kExtract>(sharpened.rows(y, y + kBlock), original.rows(y, y + kBlock),
                              strip.plane());
    Image_Guide_Mean_Scale4(original.row(y), guide_pitch, small_guide.row(i), columns, 1, pitch);
    Image_Guide_Mean_Scale4(strip.data(), width, small_detail.row(i), columns, 1, pitch);
  }

  if (const int result =
          Image_Guide_Compute_a_b_sim(memory, small_guide.data(), small_detail.data(), a.data(),
                                      b.data(), columns, rows, pitch, radius, kRefineEps)) {
    return result;
  }

  const Plane<uint8_t> detail = strip.plane().rows(0, 1);
  for (int y = 0; y < height; ++y) {
    const int i = std::min(y / kBlock, rows - 1);
    combine<Detail::kExtract>(sharpened.rows(y, y + 1), original.rows(y, y + 1), detail);
    Image_Guide_Resule_Scale4(detail.data, detail.data, width, 1, width, width, a.row(i), b.row(i),
                              columns, 1, pitch);
    combine<Detail::kRestore>(original.rows(y, y + 1), detail, sharpened.rows(y, y + 1));
  }
  return kOk;
}

void Image_Guide_Mean_Scale4(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_width,
                             int dst_height, int dst_pitch) {
  const Plane<const uint8_t> input{src, dst_width * kBlock, dst_height * kBlock, src_pitch};
  const Plane<uint8_t> output{dst, dst_width, dst_height, dst_pitch};
  for (int i = 0; i < dst_height; ++i) {
    block_mean_row(input.row(i * kBlock), src_pitch, output.row(i), dst_width);
  }
}

int Image_Guide_Compute_a_b_sim(void* memory, const uint8_t* guide, const uint8_t* detail,
                                int32_t* a_map, int32_t* b_map, int width, int height, int pitch,
                                int radius, float eps) {
  if (radius < 1) return kInvalidArgument;
  const Plane<const uint8_t> guides{guide, width, height, pitch};
  const Plane<const uint8_t> details{detail, width, height, pitch};
  const Plane<int32_t> a{a_map, width, height, pitch};
  const Plane<int32_t> b{b_map, width, height, pitch};
  const GuideWindow window(memory, radius);

  // One working plane serves every step; the maps hold the guide's sums until their turn comes.
  const Buffer<int32_t> buffer(memory, height, width);
  if (!buffer) return kOutOfMemory;
  const Plane<int32_t> work = buffer.plane();

  compute_plane(work, kProduct, guides);
  if (const int result = window.sums(work, a)) return result;
  compute_plane(work, kProduct, guides, guides);
  if (const int result = window.sums(work, b)) return result;

  const auto variance = [window](int32_t sum, int32_t squares) {
    return std::max(window.covariance(sum, sum, squares), 0);
  };
  compute_plane(work, variance, a, b);
  if (!turn_into_gains(memory, buffer, eps)) return kOutOfMemory;
  if (const int result = window.means(work, a)) return result;

  const auto offset = [](uint32_t own_gain, int pixel) {
    return pixel - (static_cast<int32_t>(own_gain * pixel) >> kCoefficientBits);
  };
  compute_plane(work, offset, work, details);
  return window.means(work, b);
}

void Image_Guide_Resule_Scale4(const uint8_t* src, uint8_t* dst, int width, int height,
                               int src_pitch, int dst_pitch, const int32_t* a_map,
                               const int32_t* b_map, int map_width, int map_height, int map_pitch) {
  const Plane<const uint8_t> input{src, width, height, src_pitch};
  const Plane<uint8_t> output{dst, width, height, dst_pitch};
  const Plane<const int32_t> gains{a_map, map_width, map_height, map_pitch};
  const Plane<const int32_t> offsets{b_map, map_width, map_height, map_pitch};
  if (input.empty() || gains.empty()) return;

  const int blocks = std::min(width / kBlock, map_width);
  const int last = std::min(blocks, map_width - 1);
  for (int y = 0; y < height; ++y) {
    const int32_t* a = gains.clamped_row(y / kBlock);
    const int32_t* b = offsets.clamped_row(y / kBlock);
    apply_block_row(input.row(y), output.row(y), a, b, blocks);
    for (int x = blocks * kBlock; x < width; ++x) {
      output.row(y)[x] = apply_gain(a[last], b[last], input.row(y)[x]);
    }
  }
}
