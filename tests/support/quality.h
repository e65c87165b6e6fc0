// How well a call of the public interface removes noise and keeps a moving object out.
#pragma once

namespace velmora::test {

// The settings of the measured call: the defaults of VKT_GetDefaultParam at the given ISO figure,
// but for the sharpen level and the reference, and the handle's fusion count unless the whole burst
// is to be fused.
struct Settings {
  float iso = 400;
  int sharpen_level = 8;          // the default
  bool fuse_whole_burst = false;  // by VKT_Set_FusionNum; otherwise at most 5 frames are fused
  int reference = -10;            // by default the sharpest frame
};

struct Quality {
  double noise_left;  // in a flat area's luma, as a share of one frame's
  double ghost;       // in grey levels: the worst 8 x 8 mean where only other frames than the
                      // reference show the object
};

// Fuses a hand-held burst of 480 x 360 with noise of deviation 5, at strength level 4. An object
// that is 120 grey levels brighter than its ground moves through it.
Quality measure_quality(int frame_count, const Settings& settings);

// Peak signal-to-noise ratios of the luma against the clean scene, in dB, away from the edges.
struct Fidelity {
  double one_frame;  // the reference as it was taken
  double result;
};

// Fuses a hand-held burst of the synthetic scene, textured tiles on a slope, of 640 x 480 with
// noise of deviation `sigma`.
Fidelity measure_fidelity(int frame_count, double sigma, const Settings& settings);

}  // namespace velmora::test
