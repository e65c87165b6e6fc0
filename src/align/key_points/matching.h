// The reference frame's key points, and finding them again in the other frames of a burst.
#pragma once

#include <cstdint>

#include "align/points.h"
#include "kpr/core/types.h"
#include "platform/buffer.h"

namespace velmora {

// The scale at which detection or tracking works on a 4:1 reduction; the other is 1.
inline constexpr int kQuarterScale = 4;

// The values of KeyPointsMatching::detector_type.
inline constexpr int kFastDetector = 0;
inline constexpr int kHarrisDetector = 1;

// The values of KeyPointsMatching::match_mode.
inline constexpr int kTrackPoints = 0;
inline constexpr int kMatchDescriptors = 1;

}  // namespace velmora

// M2D_AlignmentInit prepares the reference once. From then on the object is only read, so that
// Image_Key_Point_Track may run for several frames at a time.
//
// Images are 8-bit with one channel. No method throws: each returns 4 when memory ran out and 5
// when an event could not be created. A frame that is too small, too flat or too different to be
// followed is no failure: it gives 0 and few matches or none.
class VELMORA_API KeyPointsMatching {
 public:
  KeyPointsMatching(void* memory, int detection_scale, int tracking_scale)
      : detect_scale(detection_scale), flow_scale(tracking_scale), mem_manager(memory) {}
  virtual ~KeyPointsMatching();

  // Finds ref_points, and prepares their caches or their descriptors. The image's pixels must
  // outlive the object; the list is not used. Returns 2 for an image without pixels.
  // Descriptors are found at full resolution, whatever the detection scale. Any detector but FAST
  // is the caller's to run first: set ref_image, and fill the fields with Image_Key_Point_Detect.
  int M2D_AlignmentInit(ivx::Mat& image, std::vector<ivx::Mat>& pyramid);

  // Pairs ref_points with points of a frame of the reference's size, in the way that match_mode
  // names. A match's query index counts in `points` and its train index in ref_points; both lists
  // are in pixels of the flow scale. `pyramid` and `descriptors` may come in empty.
  int Image_Key_Point_Track(ivx::Mat& frame, std::vector<ivx::Mat>& pyramid,
                            velmora::Points& points, ivx::Mat& descriptors,
                            std::vector<ivx::DescMatch>& matches);

  // Frees the caches; the reference then has to be prepared again.
  void Release_Memory();

  // Fills track_points and the caches from an image and its points, both at the flow scale.
  int optical_flow_pyramid_init(ivx::Mat& image, velmora::Points& points);

  // Tracks the reference points, and appends a match for each that was not lost. Element 0 of the
  // list becomes a view of the frame, or of its reduction in element 4. Buffers in elements 1 to 3
  // are used where they fit; without them the levels last for this call only. Returns 2 when the
  // reference has not been prepared.
  int image_optical_flow_match(ivx::Mat& frame, std::vector<ivx::Mat>& pyramid,
                               velmora::Points& points, std::vector<ivx::DescMatch>& matches);

  // Replaces `matches` with the cross-checked pairs of descriptors. When `descriptors` is empty,
  // the frame's points and descriptors are detected first. Returns 2 for descriptors that have more
  // rows than there are points.
  int image_brief_match(ivx::Mat& frame, velmora::Points& points, ivx::Mat& descriptors,
                        std::vector<ivx::DescMatch>& matches);

  // Replace `points` with the image's key points, and `descriptors`, unless it is ivx::noArr(),
  // with a row for each. The first calls whichever of the other two detector_type names, if any.
  int Image_Key_Point_Detect(ivx::Mat& image, velmora::Points& points, ivx::OutArr descriptors);
  int fast_key_point_detect(ivx::Mat& image, velmora::Points& points, ivx::OutArr descriptors);
  // Given the reference's reduction, this one fills up and describes on ref_image.
  int harr_key_point_detect(ivx::Mat& image, velmora::Points& points, ivx::OutArr descriptors);

  // Moves each point to the strongest Harris corner of the window around it.
  int get_accu_harris(ivx::Mat& image, velmora::Points& points, int window);
  // Appends up to count / 7 Harris corners from each of 3 x 3 blocks.
  int detect_harr_inblock(ivx::Mat& image, velmora::Points& points, int count);

  velmora::Points ref_points;  // in pixels of the flow scale
  bool ref_prepared = false;
  int detect_scale;
  int flow_scale;
  void* mem_manager;
  ivx::Mat ref_image;
  std::vector<ivx::Mat> ref_pyramid;  // stays empty: the caches stand for it
  ivx::Mat ref_descriptors;
  velmora::Points track_points;  // ref_points less lk_window: level 0's coordinates
  int lk_variant = 1;            // 2 selects the integer-window tracker

  // The tracker's side of the reference; entry level * track_points.size() + i is point i's. The
  // matrices are headers over the three stores.
  std::vector<ivx::Mat> window_cache;
  std::vector<ivx::Mat> gradient_cache;
  std::vector<ivx::Mat> matrix_cache;
  velmora::Buffer<int16_t> window_store;
  velmora::Buffer<int16_t> gradient_store;
  velmora::Buffer<float> matrix_store;
  velmora::Buffer<float> det_cache;
  velmora::Buffer<float> min_eig_cache;

  int max_points = 200;
  int detector_type = velmora::kFastDetector;
  int match_mode = velmora::kTrackPoints;
  int lk_window_width = 21;
  int lk_window = 21;  // the window's side, and the band cut off an image to serve as its border
};
