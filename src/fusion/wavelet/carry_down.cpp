/*
 * Brings the change that fusion made at a coarse level into the next finer one: fused minus
 * original is formed in bytes around a bias, synthesised to the finer size and added to the
 * target. dif_idwt_add_db2 does this a pair of fine rows at a time within the scratch and leaves
 * the original as it was. scale_fusion takes the longer way through whole images and overwrites
 * the original with the difference. In both, the borders that the fused level lacks count as
 * unchanged. debug_invdwt synthesises pixels instead of a difference.
 */
#include "fusion/wavelet/carry_down.h"

#include "fusion/borders.h"
#include "fusion/wavelet/db2.h"
#include "fusion/wavelet/synthesis.h"
#include "platform/buffer.h"

using namespace velmora;
using namespace velmora::wavelet;

namespace {

// The byte for a change of 0, which leaves room for changes from -128 to 127; larger ones are cut
// off there.
constexpr uint8_t kNoDifference = 128;

// base + plus - minus, saturated. One of the two steps is always 0.
template <class V>
V moved(V base, V plus, V minus) {
  // Taking the difference first keeps the sum from saturating too early. With base 128, plus 200
  // and minus 150 the steps are 50 and 0, giving 178; adding 200 straight to 128 would stop at 255
  // and end at 105.
  return hn::SaturatedSub(hn::SaturatedAdd(base, hn::SaturatedSub(plus, minus)),
                          hn::SaturatedSub(minus, plus));
}

// `out` may be `original`.
void subtract_row(const uint8_t* fused, const uint8_t* original, uint8_t* out, int length,
                  uint8_t bias) {
  partition_row<uint8_t>(length, [=](auto d, int x) {
    hn::StoreU(moved(hn::Set(d, bias), hn::LoadU(d, fused + x), hn::LoadU(d, original + x)), d,
               out + x);
  });
}

// Works in place, so partition_row must visit each byte just once, or a change would be added
// twice. A target of 200 with a difference byte of 178 and bias 128 becomes 250; a target of 240
// stops at 255.
void add_row(const uint8_t* difference, uint8_t* target, int length, uint8_t bias) {
  partition_row<uint8_t>(length, [=](auto d, int x) {
    hn::StoreU(moved(hn::LoadU(d, target + x), hn::LoadU(d, difference + x), hn::Set(d, bias)), d,
               target + x);
  });
}

// The bytes of a plane that lie inside its borders.
Rect interior_bytes(const int* borders, int width, int height, int channels) {
  // Borders count pixels, so only the horizontal edges are scaled. With two channels, a width of
  // 40 and borders of 8, pixels 8 to 32 become bytes 16 to 64.
  const Rect pixels = Borders::from(borders).interior(width, height);
  return {pixels.left * channels, pixels.top, pixels.right * channels, pixels.bottom};
}

// Planes after the first have half the resolution, so a border of 8 becomes 4. The array is
// returned by value: a pointer to its data lasts only until the end of the calling expression.
std::array<int, 4> borders_of_plane(const int* borders, int plane) {
  const Borders luma = Borders::from(borders);
  return (plane == 0 ? luma : luma.halved()).sides();
}

}  // namespace

int dif_idwt_add_db2(uint8_t* target, int target_width, int target_height, int target_pitch,
                     uint8_t* original, int original_width, int original_height, int original_pitch,
                     uint8_t* fused, int fused_pitch, int* borders, uint8_t bias, int channels,
                     int* scratch, int scratch_bytes) {
  if (channels != 1 && channels != 2) return kUnsupported;
  // Counted in 64 bits so that large widths cannot overflow. For one channel, a target width of 64
  // and an original width of 32, this is 272 bytes for the synthesiser, 128 for the pair of fine
  // rows and 128 for the ring, 528 together.
  const int64_t wide = target_width;
  if (scratch_bytes < channels * (8 * (wide / 2 + 2) + 2 * wide + 4 * int64_t{original_width})) {
    return kOutOfMemory;
  }
  const Plane<uint8_t> fine{target, target_width * channels, target_height, target_pitch};
  const Plane<const uint8_t> before{original, original_width * channels, original_height,
                                    original_pitch};
  const Rect inside = interior_bytes(borders, original_width, original_height, channels);
  const Plane<const uint8_t> after{fused, width_of(inside), height_of(inside), fused_pitch};
  // Without an interior there is no change to carry. The test on the height also keeps the period
  // above 0, by which wrap() divides.
  if (target_width < 2 || target_height < 2 || after.empty()) return kOk;

  const Synthesiser synthesise(channels == 1 ? RowKernels{1, y_upconv_db2, x_upconv_db2}
                                             : RowKernels{2, y_upconv_db2_c2, x_upconv_db2_c2},
                               target_width, original_width, bias, scratch);
  const Plane<uint8_t> pair{synthesise.spare(), fine.width, 2, fine.width};
  // A ring of three difference rows, and a fourth that stays without any.
  const Plane<uint8_t> ring{pair.row(2), before.width, 4, before.width};
  // Differences are written only between the left and right borders, so the bytes outside them
  // keep this bias for the whole run, as does the fourth row.
  fill_plane(ring, bias);

  // An odd last row of the target gets no change: a height of 5 gives a period of 2, which covers
  // rows 0 to 3.
  const int period = fine.height / 2;
  const auto difference = [&](int m) -> const uint8_t* {
    const int y = wrap(m, period);
    if (y < inside.top || y >= inside.bottom) return ring.row(3);
    // The slot follows m and not the wrapped y, so three successive rows never share one. Row m +
    // 1 takes the slot of row m - 2, which the window has just dropped; -1 starts in slot 2.
    uint8_t* row = ring.row(wrap(m, 3));
    subtract_row(after.row(y - inside.top), before.row(y) + inside.left, row + inside.left,
                 after.width, bias);
    return row;
  };
  // The first pass of the loop shifts the null pointer out before anything reads it.
  std::array<const uint8_t*, 3> rows = {nullptr, difference(-1), difference(0)};
  for (int m = 0; m < period; ++m) {
    rows = {rows[1], rows[2], difference(m + 1)};
    // Three rows from beyond the top and bottom borders hold no change, so their fine pair stays
    // as it is without a synthesis.
    if (std::ranges::count(rows, ring.row(3)) == std::ssize(rows)) continue;
    synthesise(rows[0], rows[1], rows[2], pair.row(0), pair.row(1));
    for (int i = 0; i < 2; ++i) add_row(pair.row(i), fine.row(2 * m + i), fine.width, bias);
  }
  return kOk;
}

// A failure leaves the planes before it already changed. The scratch must suit the most demanding
// plane: at a target width of 64 and an original width of 32, luma needs 528 bytes but interleaved
// chroma 2 * (8 * 18 + 64 + 64) = 544.
int scale_fusion_db2(Image* fused, Image* original, Image* target, int* borders, int* scratch,
                     int scratch_bytes) {
  const Planes after(*fused), before(*original), fine(*target);
  for (int i = 0; i < plane_count(*target); ++i) {
    const int channels = fine.channels(i);
    const int result = dif_idwt_add_db2(fine[i].data, fine[i].width / channels, fine[i].height,
                                        fine[i].pitch, before[i].data, before[i].width / channels,
                                        before[i].height, before[i].pitch, after[i].data,
                                        after[i].pitch, borders_of_plane(borders, i).data(),
                                        kNoDifference, channels, scratch, scratch_bytes);
    if (result != kOk) return result;
  }
  return kOk;
}

void scale_fusion_diff_plane(uint8_t* plane, int width, int height, int pitch, uint8_t* fused,
                             int fused_pitch, int* borders, int channels) {
  const Plane<uint8_t> level{plane, width * channels, height, pitch};
  const Rect inside = interior_bytes(borders, width, height, channels);
  const Plane<const uint8_t> after{fused, width_of(inside), height_of(inside), fused_pitch};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = level.row(y);
    if (after.empty() || y < inside.top || y >= inside.bottom) {
      std::fill_n(row, level.width, kNoDifference);
      continue;
    }
    // The row is both the original and the result, so the fills stay outside the interior, whose
    // old pixels the subtraction still needs.
    std::fill(row, row + inside.left, kNoDifference);
    subtract_row(after.row(y - inside.top), row + inside.left, row + inside.left, after.width,
                 kNoDifference);
    std::fill(row + inside.right, row + level.width, kNoDifference);
  }
}

void* scale_fusion(Image* fused, Image* difference, Image* target, int* borders, Image* temporary,
                   int* scratch, int scratch_bytes) {
  const Planes after(*fused), coarse(*difference);
  for (int i = 0; i < plane_count(*target); ++i) {
    scale_fusion_diff_plane(coarse[i].data, coarse[i].width / coarse.channels(i), coarse[i].height,
                            coarse[i].pitch, after[i].data, after[i].pitch,
                            borders_of_plane(borders, i).data(), coarse.channels(i));
  }

  // Only the stated size changes. It has to be set before the synthesis and before the planes are
  // taken, since both go by it.
  temporary->width = target->width;
  temporary->height = target->height;
  // The target is still untouched on this path, but the original level has already become the
  // difference.
  if (void* failure = img_idwt_db2(temporary, difference, kNoDifference, scratch, scratch_bytes)) {
    return failure;
  }

  const Planes change(*temporary), fine(*target);
  for (int i = 0; i < plane_count(*target); ++i) {
    for (int y = 0; y < fine[i].height; ++y) {
      add_row(change[i].row(y), fine[i].row(y), fine[i].width, kNoDifference);
    }
  }
  return nullptr;
}

int debug_invdwt(void* memory, Image* block, Image* coarse, Image* fine, int* borders,
                 int /*unused*/) {
  const int scratch_bytes = get_memsize_dwt_idwt_db2(fine->width);
  const Buffer<int> scratch = allocate_scratch(memory, scratch_bytes);
  OwnedImage result(memory, fine->width, fine->height, coarse->format);
  OwnedImage level(memory, coarse->width, coarse->height, coarse->format);
  if (!scratch || !result || !level) return kOutOfMemory;
  if (const int failure = CopyImageData(level.get(), coarse)) return failure;

  const Borders margins = Borders::from(borders);
  // The block is clipped to what the margins leave: at a left margin of 8 in a level 40 wide, at
  // most 32 columns are copied. The rest keeps the pixels of the coarse image.
  const int width = std::min(block->width, level->width - margins.left);
  const int height = std::min(block->height, level->height - margins.top);
  if (width > 0 && height > 0) {
    Image from = view_of(*block, {0, 0, width, height});
    Image to =
        view_of(*level, {margins.left, margins.top, margins.left + width, margins.top + height});
    if (const int failure = CopyImageData(&to, &from)) return failure;
  }
  // The bias is 0 because the level holds plain pixel values and not differences.
  const void* failure =
      img_idwt_db2(result.get(), level.get(), /*bias=*/0, scratch.data(), scratch_bytes);
  return failure ? kOutOfMemory : kOk;
}
