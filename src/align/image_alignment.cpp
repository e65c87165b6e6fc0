/*
 * Aligns one frame to the prepared reference: tracks its points, brings the pairs to full
 * resolution and fits the motion model to them. What cannot be followed ends in give_up, which
 * reports success.
 */
#include "align/image_alignment.h"

using namespace velmora;

ImageAlignment::~ImageAlignment() = default;

int ImageAlignment::Image_Feature_Alignment(void* /*memory*/, ivx::Mat& frame,
                                            std::vector<ivx::Mat>& pyramid, ivx::Mat& model,
                                            Points& points, ivx::Mat& descriptors, int frame_index,
                                            const Progress* progress) {
  const auto give_up = [&] {
    if (grid_size != 1) return kOk;
    const bool stored = create_matrix(model, {3, 3}, CV_32F) && store_model(Model::eye(), model);
    return stored ? kOk : kOutOfMemory;
  };

  return guarded([&] {
    std::vector<ivx::DescMatch> matches;
    const int tracked = Image_Key_Point_Track(frame, pyramid, points, descriptors, matches);
    // Any other failure, such as a reference that was not prepared, is treated as a frame that
    // cannot be followed.
    if (tracked == kOutOfMemory || tracked == kEventFailed) return tracked;
    if (tracked != kOk || cancelled(progress)) return give_up();

    const auto scale = static_cast<float>(flow_scale);
    PointPairs pairs;
    for (const ivx::DescMatch& match : matches) {
      // The train index is the reference's, so the model leads from reference to frame. At flow
      // scale 4, (10, 5) becomes (40, 20).
      pairs.add(ref_points[match.trainIdx] * scale, points[match.queryIdx] * scale);
    }
    ivx::Mat inliers;
    const int fitted = do_motion_model_optimization(frame, pairs.from, pairs.to, model,
                                                    {grid_size, grid_size}, inliers, frame_index);
    if (fitted == kOutOfMemory) return fitted;
    return cancelled(progress) || fitted != kOk ? give_up() : kOk;
  });
}
