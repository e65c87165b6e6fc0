// A hand-held burst of the synthetic scene, and a call of the public interface on it.
#pragma once

#include <cstdint>
#include <vector>

#include <velmora/enhancement.h>

#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {

struct BurstShape {
  int width;
  int height;
  int count = 1;
  uint32_t format = VELMORA_FORMAT_NV12;
  double sigma = 5;
  int padding = 0;  // of frame 0; each further frame has as much again
};

// Copies are deep, so a copy can be used up by a call.
struct Burst {
  // Frame 0 shows the scene as it is; the others have moved by a few pixels.
  explicit Burst(const BurstShape& shape);

  _tag_VKT_INPUTINFO input();

  std::vector<TestImage> frames;
  std::vector<Homography> motions;  // from frame 0 to each frame
};

_tag_VKT_PARAM default_param();

// VKT_Enhancement, with or without a callback.
int enhance(void* handle, Burst& burst, TestImage& output, _tag_VKT_PARAM& param,
            const _tag_PROCESSCB* progress = nullptr);

// Whether an output shows the window of frame 0, in every plane and in its first and last corner:
// it is close to the scene there, and closer than to the scene moved by one of the frame's samples.
// Sharpening leaves too much of an error for a plain threshold to tell that.
::testing::AssertionResult shows_window(const Image& output, const Rect& window);

}  // namespace velmora::test
