/*
 * Checks ghost_map_restor by recomputing every word of its map from half-size masks, one per
 * frame. The fixture paints the masks and passes null in place of the reference's. restores() runs
 * the function on a cleared 16-bit map and compares the result with a formula, which draws on
 * bits_at() for the frames' bits. One test covers the enlarging mode and the other the big zoom
 * mode.
 */
#include "fusion/ghost/restoration.h"

#include <optional>

#include "support/failing_threads.h"
#include "support/images.h"

namespace velmora::test {
namespace {

class Restoration : public ::testing::Test {
 protected:
  static constexpr int kWidth = 84, kHeight = 52, kCount = 12, kReference = 3;

  Restoration() {
    Random random;
    // pointers_ keeps what get() returns while the vector is still being filled, so the masks must
    // not be moved by its growth.
    masks_.reserve(kCount);
    for (int frame = 0; frame < kCount; ++frame) {
      TestImage& mask = masks_.emplace_back(kWidth / 2, kHeight / 2, VELMORA_FORMAT_GREY, 3);
      paint(mask.luma(), [&](int, int) { return random.between(0, 9) ? random.between(0, 1) : 2; });
      pointers_.push_back(frame == kReference ? nullptr : mask.get());
    }
  }

  int bits_at(int x, int y) const {
    int bits = 0;
    for (int frame = 0; frame < kCount; ++frame) {
      // Only a mask value of 2 sets the frame's bit; 0 and 1 leave it clear.
      if (frame != kReference && masks_[frame].luma().row(y)[x] > 1) bits |= 1 << frame;
    }
    return bits;
  }

  // Whether the map follows the formula inside the crop, and is clear outside it.
  template <class Formula>
  ::testing::AssertionResult restores(bool active, bool big_zoom, const Rect& crop,
                                      Formula formula) {
    TestPlane<uint16_t> words(kWidth, kHeight, 5);
    fill_plane(words.plane(), 0);
    Image map =
        grey_image({reinterpret_cast<uint8_t*>(words.data()), kWidth, kHeight, words.pitch()});
    // An inactive crop is passed as null, so the caller's crop must then span the whole map.
    ghost_map_restor(&map, pointers_.data(), kCount, kReference, active, big_zoom,
                     active ? &crop : nullptr);
    EXPECT_TRUE(words.padding_intact());
    return follows(words.plane(), [&](int x, int y) {
      const bool inside = x >= crop.left && x < crop.right && y >= crop.top && y < crop.bottom;
      return inside ? formula(x, y) : 0;
    });
  }

  std::vector<TestImage> masks_;
  std::vector<Image*> pointers_;
};

// Crops of odd height too, down to their last row, and with no thread to be had.
TEST_F(Restoration, EnlargesInTheBitDomainWithoutSeams) {
  const Rect crops[] = {
      {0, 0, kWidth, kHeight}, {3, 5, 84, 52}, {7, 2, 47, 11}, {1, 1, 3, 6}, {83, 51, 84, 52}};
  for (const bool threads : {true, false}) {
    std::optional<FailingThreads> failing;
    if (!threads) failing.emplace();
    for (const Rect& crop : crops) {
      // The first crop starts at column 0 and so runs as inactive; the others are active.
      EXPECT_TRUE(restores(crop.left != 0, false, crop,
                           [&](int x, int y) {
                             // Offsets count from the crop's corner. In the crop at (3, 5), pixel
                             // (4, 5) has dx = 1 and dy = 0, so it joins the bits of map columns 3
                             // and 5, which are mask columns 1 and 2. A neighbour beyond the crop
                             // adds nothing.
                             const int dx = (x - crop.left) % 2, dy = (y - crop.top) % 2;
                             int bits = 0;
                             for (const int row : {y - dy, y + dy}) {
                               for (const int column : {x - dx, x + dx}) {
                                 if (column < crop.right && row < crop.bottom)
                                   bits |= bits_at(column / 2, row / 2);
                               }
                             }
                             return bits;
                           }))
          << "crop at " << crop.left;
    }
  }
}

TEST_F(Restoration, CopiesFromTheCentreWindowInBigZoomMode) {
  // Mask pixels are copied one to one here: map pixel (23, 15) takes mask pixel (3, 3).
  EXPECT_TRUE(restores(true, true, {23, 15, 60, 31},
                       [&](int x, int y) { return bits_at(x - 20, y - 12); }));
  EXPECT_TRUE(restores(true, true, {0, 0, 30, 20}, [&](int x, int y) {
    return x < 20 || y < 12 ? 0 : bits_at(x - 20, y - 12);
  }));
}

}  // namespace
}  // namespace velmora::test
