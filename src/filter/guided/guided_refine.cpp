/*
 * Rebuilds a sharpened plane as the guide plus a filtered detail, where the detail is sharp minus
 * guide. refine_sharpening averages guide and detail over blocks of 4 x 4 pixels, derives a gain
 * and an offset for each block from the guide's variance around it, and applies the pair to the
 * detail at full size. Where the variance is high the gain nears 1 and the detail passes; where it
 * is low the offset, a local mean of the detail, takes over. The kernels are templates over two
 * pixel views, so they serve plain planes and the detail alike.
 */
#include "filter/guided/guided_refine.h"

#include "filter/byte_lanes.h"
#include "filter/guided/coefficients.h"
#include "platform/arithmetic.h"
#include "platform/buffer.h"
#include "platform/prefetch.h"
#include "platform/result.h"
#include "platform/simd.h"

using namespace velmora;

namespace {

constexpr int kBlock = 4;
// The variance of the block means at which half of the detail survives, as 20 / (20 + 20). At 180
// nine tenths do.
constexpr float kRefineEps = 20.0f;

// A row of a block fills a 32-bit lane, as two pairs of pixels.
using BlockLanes = hn::Repartition<uint32_t, ByteLanes>;
using PairLanes = hn::Repartition<uint16_t, ByteLanes>;
constexpr int kVectorBlocks = kByteLanes / kBlock;

// The kernels read and write through one of these two, so that the refinement goes over its planes
// in one loop and never stores the detail.
template <class Pixel>
struct PlainPixels {
  Plane<Pixel> plane;

  int get(int x, int y) const { return plane.row(y)[x]; }
  // Keeps only the low byte, so callers clamp first, as apply_gain and DetailPixels::set do.
  void set(int x, int y, int value) const { plane.row(y)[x] = value; }
  // Touches kByteLanes pixels from x on, so the kernels use it only where a whole vector fits and
  // leave the rest to get and set.
  ByteVector load(int x, int y) const { return hn::LoadU(ByteLanes{}, plane.row(y) + x); }
  void store(int x, int y, ByteVector v) const { hn::StoreU(v, ByteLanes{}, plane.row(y) + x); }
  // Four short rows side by side are more than the processor foresees by itself.
  HWY_INLINE void prefetch_next_block(int x, int y) const {
    prefetch_ahead(plane.row(y) + x, std::ptrdiff_t{kBlock} * plane.pitch);
  }
};

// A plane seen as its difference from the guide, clamped, around 128. For vectors that is
// saturating signed arithmetic with the top bits flipped.
template <class Pixel>
struct DetailPixels {
  PlainPixels<Pixel> pixels;
  PlainPixels<const uint8_t> guide;

  // A pixel of 210 over a guide of 200 reads as 138. The detail is held to -128 .. 127, so 255
  // over 100 reads as 255, and writing that back gives 227.
  int get(int x, int y) const {
    return saturate<uint8_t>(pixels.get(x, y) - guide.get(x, y) + 128);
  }
  // Reads the guide before it writes, so both may be one plane. Each position can then be written
  // just once, as its guide value is gone afterwards.
  void set(int x, int y, int value) const {
    pixels.set(x, y, saturate<uint8_t>(guide.get(x, y) + value - 128));
  }
  // For 210 over 200 the centred values are 82 and 72, their difference is 10, and flipping the
  // top bit gives 138, as get does.
  ByteVector load(int x, int y) const {
    return uncentred(hn::SaturatedSub(centred(pixels.load(x, y)), centred(guide.load(x, y))));
  }
  void store(int x, int y, ByteVector v) const {
    pixels.store(x, y, uncentred(hn::SaturatedAdd(centred(v), centred(guide.load(x, y)))));
  }
  HWY_INLINE void prefetch_next_block(int x, int y) const {
    pixels.prefetch_next_block(x, y);
    guide.prefetch_next_block(x, y);
  }

  using Signed = hn::RebindToSigned<ByteLanes>;
  static hn::Vec<Signed> centred(ByteVector v) {
    return hn::BitCast(Signed{}, v ^ hn::Set(ByteLanes{}, 128));
  }
  static ByteVector uncentred(hn::Vec<Signed> v) {
    return hn::BitCast(ByteLanes{}, v) ^ hn::Set(ByteLanes{}, 128);
  }
};

// Writes row i of the blocks' means.
template <class Source>
void block_mean_row(const Source source, int i, uint8_t* dst, int blocks) {
  const PairLanes halves;
  const hn::Rebind<uint8_t, BlockLanes> means;
  const int top = i * kBlock;
  int j = 0;
  for (; j + kVectorBlocks <= blocks; j += kVectorBlocks) {
    // A block spans two halves of 16 bits, so 4 in each makes the 8 that rounds a division by 16.
    auto whole = hn::Set(halves, 4), odd = hn::Zero(halves);
    for (int dy = 0; dy < kBlock; ++dy) {
      source.prefetch_next_block(kBlock * j, top + dy);
      // Each half now reads as even + 256 * odd, the first pixel being the low byte.
      const auto pairs = hn::BitCast(halves, source.load(kBlock * j, top + dy));
      whole += pairs;
      // Summed apart so that whole - 255 * odd leaves even + odd. The wrap cancels out, because
      // that result fits 16 bits.
      odd += hn::ShiftRight<8>(pairs);
    }
    // The whole pairs count their odd pixels 256 times, and wrap.
    const auto sums = hn::BitCast(BlockLanes{}, whole - odd * hn::Set(halves, 255));
    // Adds the lower half into the upper one, with no carry from below. Each half is at most 8 *
    // 255 + 4 = 2044, so the upper one reaches at most 4088 and shifts down to 255.
    const auto mean = hn::ShiftRight<16 + 4>(sums + hn::ShiftLeft<16>(sums));
    hn::StoreU(hn::TruncateTo(means, mean), means, dst + j);
  }
  // Blocks that do not fill a vector get the same rounding: sixteen pixels of 10 give (8 + 160) >>
  // 4 = 10.
  for (; j < blocks; ++j) {
    int sum = 8;
    for (int k = 0; k < kBlock * kBlock; ++k) {
      sum += source.get(kBlock * j + k % kBlock, top + k / kBlock);
    }
    dst[j] = sum >> 4;
  }
}

// The product has 32 bits, which is ample for gains up to 1.
uint32_t apply_gain(uint32_t a, uint32_t b, uint32_t pixel) {
  // A gain of 2^19 is one half in Q20, so pixel 200 with offset 64 gives 100 + 64 = 164. A
  // negative offset arrives as a wrapped unsigned value, which the conversion to int32_t restores.
  const int32_t value = b + (static_cast<int32_t>(a * pixel) >> kCoefficientBits);
  return std::min(std::max(value, 0), 255);
}

// apply_gain for the blocks of a vector. A block's even and odd pixels take the two halves of its
// lane in turn, and bits 16 to 31 of the product come from the two halves of the gain.
class VectorGain {
 public:
  VectorGain(const int32_t* a, const int32_t* b) {
    const hn::RebindToSigned<BlockLanes> d;
    const auto gain = hn::LoadU(d, a);
    low_ = in_both_halves(gain);
    high_ = in_both_halves(hn::ShiftRight<16>(gain));
    // Once clamped, the offset fits 16 signed bits, so the lower half of the lane carries all of
    // it, sign included.
    offset_ =
        in_both_halves(hn::Clamp(hn::LoadU(d, b), hn::Set(d, -kMaxOffset), hn::Set(d, kMaxOffset)));
  }

  ByteVector operator()(ByteVector pixels) const {
    const auto pairs = hn::BitCast(PairLanes{}, pixels);
    const auto even = apply(pairs & hn::Set(PairLanes{}, 255));
    const auto odd = apply(hn::ShiftRight<8>(pairs));
    // Both results lie in 0 .. 255, so the odd ones, shifted up, do not touch the even ones.
    return hn::BitCast(ByteLanes{}, even | hn::ShiftLeft<8>(odd));
  }

 private:
  using Halves = hn::Vec<PairLanes>;

  // A larger offset saturates every pixel just as this one does.
  static constexpr int kMaxOffset = 1 << 14;

  // Copies the lower half over the upper one: 0x00012345 becomes 0x23452345.
  static Halves in_both_halves(hn::Vec<hn::RebindToSigned<BlockLanes>> v) {
    const auto upper = hn::ShiftLeft<16>(hn::BitCast(BlockLanes{}, v));
    return hn::BitCast(PairLanes{}, upper | hn::ShiftRight<16>(upper));
  }

  Halves apply(Halves pixels) const {
    const hn::RebindToSigned<PairLanes> d;
    // With gain = high * 2^16 + low, these bits are high * pixel plus the upper half of low *
    // pixel. For a gain of 2^19, high is 8 and low is 0, so pixel 200 gives 1600, which the shift
    // by 4 turns into 100.
    const auto product = hn::BitCast(d, high_ * pixels + hn::MulHigh(low_, pixels));
    // The shifted product lies in -2048 .. 2047 and the offset within 2^14 of zero, so the sum
    // stays inside 16 bits until it is clamped.
    const auto value = hn::BitCast(d, offset_) + hn::ShiftRight<kCoefficientBits - 16>(product);
    return hn::BitCast(PairLanes{}, hn::Clamp(value, hn::Zero(d), hn::Set(d, 255)));
  }

  Halves low_, high_, offset_;
};

// The maps hold at least one block.
template <class Source, class Target>
void apply_maps(const Source source, const Target target, int width, int height,
                Plane<const int32_t> gains, Plane<const int32_t> offsets) {
  // Vectors stay within the map's whole blocks, since each loads one pair of coefficients for
  // every block it covers.
  const int vector_width = round_down(std::min(width, gains.width * kBlock), kByteLanes);
  for (int top = 0; top < height; top += kBlock) {
    const int end = std::min(top + kBlock, height);
    // Rows below the last whole block reuse the last map row: with height 10 and two map rows,
    // rows 8 and 9 take row 1.
    const int32_t* a = gains.clamped_row(top / kBlock);
    const int32_t* b = offsets.clamped_row(top / kBlock);
    for (int x = 0; x < vector_width; x += kByteLanes) {
      prefetch_ahead(a + x / kBlock, gains.pitch);
      prefetch_ahead(b + x / kBlock, offsets.pitch);
      const VectorGain gain(a + x / kBlock, b + x / kBlock);
      for (int y = top; y < end; ++y) {
        source.prefetch_next_block(x, y);
        // Each position is read, then written, and not visited again, so source and target may
        // share a plane.
        target.store(x, y, gain(source.load(x, y)));
      }
    }
    for (int x = vector_width; x < width; ++x) {
      const int j = std::min(x / kBlock, gains.width - 1);
      for (int y = top; y < end; ++y) target.set(x, y, apply_gain(a[j], b[j], source.get(x, y)));
    }
  }
}

// Variances are whole and below 2^15, so a table saves nearly all divisions. False without memory.
bool turn_into_gains(void* memory, const Buffer<int32_t>& variances, float eps) {
  // The values are replaced in place and serve as table indices, so they must not be negative.
  int32_t* values = variances.data();
  const int count = variances.size();
  // Starting at 0 gives the table at least one entry, even when every variance is 0.
  int32_t largest = 0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, values[i]);

  const Buffer<int32_t> table(memory, largest + 1);
  if (!table) return false;
  for (int i = 0; i <= largest; ++i) {
    const auto variance = static_cast<float>(i);
    // With eps 20, entry 0 is 0 and entry 20 is one half in Q20.
    table[i] = gain_of(variance, eps + variance);
  }
  const int32_t* gains = table.data();
#pragma GCC unroll 4
  for (int i = 0; i < count; ++i) values[i] = gains[values[i]];
  return true;
}

}  // namespace

// Passes one plane as both input and output. That works because refine_sharpening finishes the
// coefficients before it writes a pixel.
int Sharpen_Image_Guide_Refine(void* memory, const uint8_t* guide, int width, int height,
                               int guide_pitch, uint8_t* sharp, int sharp_pitch, int radius,
                               int /*unused*/) {
  const Plane<uint8_t> sharpened{sharp, width, height, sharp_pitch};
  return refine_sharpening(memory, {guide, width, height, guide_pitch}, sharpened, sharpened,
                           radius);
}

int velmora::refine_sharpening(void* memory, Plane<const uint8_t> guide, Plane<const uint8_t> sharp,
                               Plane<uint8_t> output, int radius) {
  const int columns = guide.width / kBlock;
  const int rows = guide.height / kBlock;
  // Without a single block there are no coefficients to apply, so the sharpened plane passes
  // through.
  if (columns <= 0 || rows <= 0) {
    copy_plane(sharp, output);
    return kOk;
  }

  // One pitch for all four small planes, as Image_Guide_Compute_a_b_sim takes only one.
  const int pitch = round_up(columns, 4);
  const Buffer<uint8_t> small_guide(memory, rows, pitch);
  const Buffer<uint8_t> small_detail(memory, rows, pitch);
  const Buffer<int32_t> a(memory, rows, pitch);
  const Buffer<int32_t> b(memory, rows, pitch);
  if (!small_guide || !small_detail || !a || !b) return kOutOfMemory;

  const DetailPixels<const uint8_t> detail{{sharp}, {guide}};
  for (int i = 0; i < rows; ++i) {
    // The detail has no plane of its own to hand to Image_Guide_Mean_Scale4, so it goes straight
    // to the kernel behind it.
    block_mean_row(detail, i, small_detail.row(i), columns);
    Image_Guide_Mean_Scale4(guide.row(i * kBlock), guide.pitch, small_guide.row(i), columns, 1,
                            pitch);
  }

  if (const int result =
          Image_Guide_Compute_a_b_sim(memory, small_guide.data(), small_detail.data(), a.data(),
                                      b.data(), columns, rows, pitch, radius, kRefineEps)) {
    return result;
  }

  // The first step that writes to the output, after all that can fail. The source subtracts the
  // guide and the target adds it back, so a filtered value of 128 yields the guide itself.
  apply_maps(detail, DetailPixels<uint8_t>{{output}, {guide}}, guide.width, guide.height,
             {a.data(), columns, rows, pitch}, {b.data(), columns, rows, pitch});
  return kOk;
}

void Image_Guide_Mean_Scale4(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_width,
                             int dst_height, int dst_pitch) {
  const Plane<const uint8_t> input{src, dst_width * kBlock, dst_height * kBlock, src_pitch};
  const Plane<uint8_t> output{dst, dst_width, dst_height, dst_pitch};
  for (int i = 0; i < dst_height; ++i) {
    block_mean_row(PlainPixels<const uint8_t>{input}, i, output.row(i), dst_width);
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
    // A result below 0 would index in front of the table in turn_into_gains.
    return std::max(window.covariance(sum, sum, squares), 0);
  };
  compute_plane(work, variance, a, b);
  if (!turn_into_gains(memory, buffer, eps)) return kOutOfMemory;
  // The sums in `a` are used up by now, so it can take its final values. `work` still holds each
  // block's own gain, which the offsets need next.
  if (const int result = window.means(work, a)) return result;

  // A block's offset is (1 - gain) * detail: 148 at a gain of one half gives 148 - 74 = 74. The
  // gain is the block's own, not the window mean in `a`.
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
  // apply_maps falls back on the map's last row and column, so a map without blocks has to stop
  // here. The output then stays as it was.
  if (input.empty() || gains.empty()) return;

  apply_maps(PlainPixels<const uint8_t>{input}, PlainPixels<uint8_t>{output}, width, height, gains,
             offsets);
}
