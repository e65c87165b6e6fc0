// How well a call of the public interface removes noise and keeps a moving object out.
#pragma once

namespace velmora::test {

struct Quality {
  double noise_left;  // in a flat area's luma, as a share of one frame's
  double ghost;  // in grey levels: the worst 8 x 8 mean where only other frames show the object
};

// Fuses a hand-held burst with noise of deviation 5, at strength level 4 and sharpen level 0. An
// object that is 120 grey levels brighter than its ground moves through it.
Quality measure_quality(int frame_count, float iso);

}  // namespace velmora::test
