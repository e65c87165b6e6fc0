// The fusion of one block through its frames' wavelet pyramids.
#include "fusion/pyramid_fusion.h"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "platform/result.h"
#include "support/host.h"
#include "support/images.h"

namespace velmora::test {
namespace {

// The burst has three frames and the middle one, index 1, is the reference; the levels run from 0
// to kTop, so there are four.
constexpr int kTop = 3, kCount = 3, kReference = 1, kInner = 40;
// Each frame shows the fused block with kBorder more pixels on every side, so a whole frame serves
// as one block's window and the output holds its middle alone.
constexpr int kBorder = block_border(kTop), kSide = kInner + 2 * kBorder;
// One strength for each level from 0 to kTop. A larger kTop without more values here would leave
// zeros at the end of the table.
constexpr int kSmoothing[kTop + 1] = {50, 25, 13, 6};

// The two records field by field, as a host that allocates them lays them out.
struct HostWeights {
  // The order and types of these members are what the test checks. host_weights[level] steps by
  // the size of the library's own type, so a record of another size would misplace every level
  // after 0.
  int32_t count;
  int32_t log2_count;
  int32_t** luma_tables;
  int32_t** chroma_tables;
  uint32_t* reciprocal;
};

struct HostMemory {
  int32_t padded_width;
  int32_t padded_height;
  Image* frame_pyramids[VKT_MAX_FRAMES];
  Image reference_pyramid[5];
  Image fused;
  int32_t* wavelet_scratch;
  int32_t wavelet_scratch_bytes;
  uint8_t* weight_map;
  _tag_NLMARRAYINFO nlm;
};

// Followed by bytes that the library must leave alone.
template <class T>
struct Guarded {
  static constexpr uint8_t kGuard = 0xA7;

  // The guard follows the record directly, so a write just past the host's size shows. The
  // constructor fills the guard alone and sets nothing in the record.
  T record;
  std::array<uint8_t, 64> guard;

  Guarded() { guard.fill(kGuard); }
  bool guard_intact() const { return std::ranges::count(guard, kGuard) == std::ssize(guard); }
};

// A noisy burst of one block, and a part of the last frame that shows something else.
std::vector<TestImage> burst() {
  Random random;
  std::vector<TestImage> frames(1, TestImage(kSide, kSide, VELMORA_FORMAT_I420));
  fill_random(*frames[0], random);
  // Each copy is made from frame 0, not from the frame before it, so noise does not build up along
  // the burst.
  for (int f = 1; f < kCount; ++f) add_noise(*frames.emplace_back(frames[0]), 8, random);
  fill_random(frames[kCount - 1].luma().crop({60, 60, 100, 90}), random);
  return frames;
}

// Takes the frames by value because blocks holds only views of their pixels: whatever the fusion
// does to them stays in this copy, and the next call starts from the same burst.
TestImage fuse(std::vector<TestImage> frames, __tag_FUSE_WEIGHT* weights,
               _tag_MSFUSIONMEMORY* fusion) {
  std::vector<Image> blocks;
  for (TestImage& frame : frames) blocks.push_back(*frame);
  TestImage output(kInner, kInner, VELMORA_FORMAT_I420);
  Image no_map{};
  int borders[4] = {kBorder, kBorder, kBorder, kBorder};
  EXPECT_EQ(multi_scale_image_fusion_weighted_sum(blocks.data(), output.get(), fusion, &no_map,
                                                  kBorder, weights, kReference, kCount, kTop, 10,
                                                  borders, 0, nullptr, 0, nullptr),
            kOk);
  return output;
}

TEST(PyramidFusion, TakesTheRecordsOfAHostAsItLaysThemOut) {
  const TestMemory memory(8 << 20);
  const std::vector<TestImage> frames = burst();

  Guarded<std::array<HostWeights, kTop + 1>> weights;
  Guarded<HostMemory> fusion;
  auto* host_weights = reinterpret_cast<__tag_FUSE_WEIGHT*>(weights.record.data());
  auto* host_fusion = reinterpret_cast<_tag_MSFUSIONMEMORY*>(&fusion.record);
  for (int level = 0; level <= kTop; ++level) {
    std::array<int, 8> values;
    values.fill(kSmoothing[level]);
    ASSERT_EQ(Initi_Image_Weight_Param(memory.get(), &host_weights[level], values.data(), 8), kOk);
  }
  ASSERT_TRUE(weights.guard_intact());
  ASSERT_EQ(AllocMSFusionMemory(memory.get(), kInner, kInner, VELMORA_FORMAT_I420, kCount, 1, kTop,
                                host_fusion),
            kOk);
  ASSERT_TRUE(fusion.guard_intact());
  const TestImage fused = fuse(frames, host_weights, host_fusion);

  OwnedWeights own_weights(memory.get());
  _tag_MSFUSIONMEMORY own_fusion;
  for (int level = 0; level <= kTop; ++level) {
    ASSERT_EQ(own_weights.build(level, kSmoothing[level]), kOk);
  }
  ASSERT_EQ(AllocMSFusionMemory(memory.get(), kInner, kInner, VELMORA_FORMAT_I420, kCount, 1, kTop,
                                &own_fusion),
            kOk);
  EXPECT_TRUE(same_pixels(*fused, *fuse(frames, own_weights.get(), &own_fusion)));

  FreeMSFusionMemory(memory.get(), kCount, kTop, &own_fusion);
  FreeMSFusionMemory(memory.get(), kCount, kTop, host_fusion);
  for (int level = 0; level <= kTop; ++level) {
    Release_Image_Weight_Param(memory.get(), &host_weights[level]);
  }
  // Checked again because the fusion and the release were given the records too.
  EXPECT_TRUE(weights.guard_intact());
  EXPECT_TRUE(fusion.guard_intact());
}

}  // namespace
}  // namespace velmora::test
