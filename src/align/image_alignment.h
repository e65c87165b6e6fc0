// The alignment of one burst: the reference's key points, and the model that follows them.
#pragma once

#include <vector>

#include "align/key_points/matching.h"
#include "align/motion/motion_model.h"
#include "platform/progress.h"

class VELMORA_API ImageAlignment : public KeyPointsMatching, public Motion_Model_Optimization {
 public:
  ImageAlignment(void* memory, int detection_scale, int tracking_scale, int frames,
                 int blocks_per_side)
      : KeyPointsMatching(memory, detection_scale, tracking_scale),
        Motion_Model_Optimization(frames, blocks_per_side) {}
  ~ImageAlignment() override;

  // Finds the prepared reference's points in a frame, and fits `model` to them: 3 x 3 floats for a
  // grid size of 1, else a layer of floats. `pyramid`, `points` and `descriptors` are as for
  // Image_Key_Point_Track; `memory` is not used.
  //
  // A frame that cannot be followed, or a cancel, is no failure: the global model becomes the
  // identity, and a layer is left as it is. Returns 4 without memory and 5 without an event.
  int Image_Feature_Alignment(void* memory, ivx::Mat& frame, std::vector<ivx::Mat>& pyramid,
                              ivx::Mat& model, velmora::Points& points, ivx::Mat& descriptors,
                              int frame_index, const _tag_PROCESSCB* progress);
};
