// A noisy grey burst with known motions, and what the alignment makes of it.
#pragma once

#include <cmath>
#include <vector>

#include "align/alignment.h"
#include "support/images.h"
#include "support/scene.h"

namespace velmora::test {

struct GreyBurst {
  GreyBurst(int width, int height, const std::vector<Homography>& moves) : motions(moves) {
    Random random;
    for (const Homography& motion : motions) {
      // This reference is good only until the next emplace_back, which may move the frames. One
      // generator serves all of them, so the noise differs between frames but repeats from run to
      // run.
      TestImage& frame = frames.emplace_back(width, height, VELMORA_FORMAT_GREY, 3);
      // motion leads from the scene to the frame, while drawing needs the way back.
      render_scene(*frame, motion.inverse());
      add_noise(frame.luma(), 5, random);
    }
  }

  Rect whole() const { return {0, 0, frames[0].luma().width, frames[0].luma().height}; }

  // The pointers lead into this burst, so they must not be used after it is gone or its frames
  // have been resized.
  std::vector<Image*> descriptors() {
    std::vector<Image*> result;
    for (TestImage& frame : frames) result.push_back(frame.get());
    return result;
  }

  std::vector<Homography> motions;  // from the scene to each frame
  std::vector<TestImage> frames;
};

// The outputs of one call, which start as the identity.
struct Alignment {
  Alignment(int count, int blocks_per_side) : side(blocks_per_side), status(count, kSmallShift) {
    std::vector<float> identities;
    // Blocks are stored row by row with nine floats each, the layout that error() indexes.
    for (int i = 0; i < side * side; ++i) {
      for (const float value : Homography().to_floats()) identities.push_back(value);
    }
    models.assign(count, identities);
  }

  int run(Context* context, const std::vector<Image*>& frames, int reference,
          const Rect* crop = nullptr, const Progress* progress = nullptr) {
    std::vector<float*> outputs;
    for (std::vector<float>& frame_models : models) outputs.push_back(frame_models.data());
    // Set on each run, so that a crop from an earlier call on the same context does not linger.
    context->crop_active = crop != nullptr;
    return Do_Multi_Images_Alignment(context, frames.data(), side == 1 ? outputs.data() : nullptr,
                                     side, side == 1 ? nullptr : outputs.data(),
                                     static_cast<int>(frames.size()), status.data(), reference,
                                     crop, progress);
  }

  // The mean distance, over `area`, between where the truth and the frame's models send a point.
  // The blocks tile `view`.
  template <class Truth>
  double error(int frame, Truth truth, const Rect& area, const Rect& view) const {
    constexpr int kSamples = 48;
    double sum = 0;
    for (int i = 0; i < kSamples * kSamples; ++i) {
      // Samples sit in the middle of 48 equal steps: a width of 480 gives 5, 15 and so on up to
      // 475.
      const int x = area.left + (2 * (i % kSamples) + 1) * width_of(area) / (2 * kSamples);
      const int y = area.top + (2 * (i / kSamples) + 1) * height_of(area) / (2 * kSamples);
      // The block size is rounded up to keep the index in range: 100 pixels in 3 blocks give 34,
      // so x = 99 falls in block 2, where a size of 33 would give 3. The area must lie within the
      // view.
      const int block = (y - view.top) / divide_up(height_of(view), side) * side +
                        (x - view.left) / divide_up(width_of(view), side);
      const Position point{1.0 * x, 1.0 * y};
      const Position found = Homography::from_floats(&models[frame][9 * block])(point);
      sum += std::hypot(found.x - truth(point).x, found.y - truth(point).y);
    }
    return sum / (kSamples * kSamples);
  }

  template <class Truth>
  double error(int frame, Truth truth, const Rect& whole) const {
    return error(frame, truth, whole, whole);
  }

  // Floats are compared exactly, so this tells identical outputs from merely close ones.
  bool operator==(const Alignment&) const = default;

  int side;
  std::vector<int32_t> status;
  std::vector<std::vector<float>> models;
};

inline void set_scales(Context* context, int detection, int flow) {
  context->detection_scale = detection;
  context->flow_scale = flow;
}

}  // namespace velmora::test
