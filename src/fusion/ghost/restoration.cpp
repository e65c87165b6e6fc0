/*
 * Gathers the masks of a burst into one word a pixel by OR-ing in a bit for each frame. Normally
 * the region is cut into stripes for worker threads: each stripe fills its even rows from the
 * half-size masks, then derives the rows between from their neighbours. The rows at the seams need
 * data from two stripes, so they are finished after the workers. Big-zoom mode takes a mask sample
 * for each word and runs on the calling thread.
 */
#include "fusion/ghost/restoration.h"

#include "fusion/ghost/region.h"
#include "platform/band.h"
#include "platform/image.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kStripes = 4;

Plane<uint16_t> words_of(const Image& map) {
  return {reinterpret_cast<uint16_t*>(map.plane[0]), map.width, map.height, map.pitch[0]};
}

// Sets each frame's bit in every kStep-th word, from `length` samples of its mask at (x, y).
template <int kStep>
void set_bits(uint16_t* __restrict words, Image** masks, int count, int reference, int x, int y,
              int length) {
  // Bits are added and none is cleared, so frames can come in any order. A sample of 2 in frame 3
  // sets the value 8, while a sample of 1 sets nothing. A frame index must stay below 16 to fit
  // the word.
  for (int frame = 0; frame < count; ++frame) {
    if (frame == reference) continue;
    const uint8_t* __restrict samples = luma_of(*masks[frame]).row(y) + x;
    const uint16_t bit = 1 << frame;
    for (int k = 0; k < length; ++k) words[kStep * k] |= samples[k] > 1 ? bit : 0;
  }
}

// `above` and `below` may be the same row, which makes this a copy, but row y must be neither,
// because its pointer is declared __restrict.
void unite_rows(Plane<uint16_t> words, int y, int above, int below) {
  const uint16_t* upper = words.row(above);
  const uint16_t* lower = words.row(below);
  uint16_t* __restrict row = words.row(y);
  for (int x = 0; x < words.width; ++x) row[x] = upper[x] | lower[x];
}

}  // namespace

void ghost_map_restor_fill_row(uint16_t* plane, int pitch, Image** masks, int count, int reference,
                               int y, int left, int right) {
  const int width = right - left;
  if (width <= 0) return;
  uint16_t* row = Plane<uint16_t>{.data = plane, .pitch = pitch}.row(y) + left;
  // For columns 10 to 14, three samples from mask column 5 onward go to columns 10, 12 and 14, and
  // the next loop fills 11 and 13.
  set_bits<2>(row, masks, count, reference, left >> 1, y >> 1, divide_up(width, 2));
  for (int x = 1; x + 1 < width; x += 2) row[x] = row[x - 1] | row[x + 1];
  // An even width ends on an offset that has no sample to its right, so it repeats its left
  // neighbour.
  if (width % 2 == 0) row[width - 1] = row[width - 2];
}

int _tag_GHOSTRESTORTHREAD::run() const {
  const Plane<uint16_t> words = words_of(*map);
  const Plane<uint16_t> stripe = words.crop({left, first_row, right, end_row});
  for (int y = 0; y < stripe.height; y += 2) {
    ghost_map_restor_fill_row(words.data, words.pitch, masks, count, reference, first_row + y, left,
                              right);
    // Row y - 1 has to wait until row y is filled, as it combines rows y - 2 and y.
    if (y > 0) unite_rows(stripe, y - 1, y - 2, y);
  }
  // An even height ends on an in-between row whose lower neighbour belongs to another stripe or
  // lies outside the region, so it copies the row above. An empty stripe gives last = -1, whose
  // remainder is -1, and nothing is written.
  const int last = stripe.height - 1;
  if (last % 2 == 1) unite_rows(stripe, last, last - 1, last - 1);
  return kOk;
}

void* thread_ghost_map_restor_UpLinear2x(void* record) {
  return run_job<_tag_GHOSTRESTORTHREAD>(record);
}

void ghost_map_restor_stripes(Image* map, Image** masks, int count, int reference, long crop_active,
                              const Rect* crop) {
  const Rect region = region_of(crop_active, crop, map->width, map->height);
  // Stripes have to begin at even offsets from the region's top, hence the 2: run() treats its own
  // row 0 as one that comes from the masks.
  const auto stripe = [&](int index) { return band_of(height_of(region), kStripes, index, 2); };

  // A stripe cannot fail.
  static_cast<void>(run_workers(thread_ghost_map_restor_UpLinear2x, kStripes, [&](int index) {
    return _tag_GHOSTRESTORTHREAD{.index = index,
                                  .result = kOk,
                                  .masks = masks,
                                  .map = map,
                                  .first_row = region.top + stripe(index).begin,
                                  .end_row = region.top + stripe(index).end,
                                  .left = region.left,
                                  .right = region.right,
                                  .count = count,
                                  .reference = reference};
  }));

  // Each stripe could only repeat the row above at its lower end. With a seam at 4, row 3 now
  // becomes row 2 | row 4, which is right only once both stripes are done. A seam at 0 has no rows
  // above it to unite.
  for (int index = 0; index + 1 < kStripes; ++index) {
    const int seam = stripe(index).end;
    if (seam > 0) unite_rows(words_of(*map).crop(region), seam - 1, seam - 2, seam);
  }
}

int ghost_map_restor(Image* map, Image** masks, int count, int reference, long crop_active,
                     long big_zoom, const Rect* crop) {
  if (!map || !map->plane[0]) return kOk;
  if (!big_zoom) {
    ghost_map_restor_stripes(map, masks, count, reference, crop_active, crop);
    return kOk;
  }

  // The masks cover just this window, so the map is cropped to it and both share coordinates. A
  // 640 x 480 map has the window from (160, 120) to (480, 360), and a crop starting at (200, 150)
  // starts at (40, 30) in it.
  const Rect window = centre_window(map->width, map->height);
  const Plane<uint16_t> words = words_of(*map).crop(window);
  // The crop counts here whatever crop_active says; a null crop still stands for the whole map.
  const Rect region = region_of(/*crop_active=*/true, crop, map->width, map->height);
  const Rect area = clipped_to(seen_from(window, region), words.width, words.height);
  for (int y = area.top; y < area.bottom; ++y) {
    set_bits<1>(words.row(y) + area.left, masks, count, reference, area.left, y, width_of(area));
  }
  return kOk;
}
