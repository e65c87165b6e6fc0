// The ORB detector: FAST corners on a scale pyramid, ranked, oriented and described.
#pragma once

#include "kpr/core/types.h"

namespace ivx {

// It holds its parameters only, so one detector may serve several threads.
class VELMORA_API ORBFeatureDetector {
 public:
  enum { HARRIS_SCORE = 0, FAST_SCORE = 1 };

  ORBFeatureDetector();
  ORBFeatureDetector(int features, float scale, int levels, int edge, int first, int wta_k,
                     int score, int patch);

  // Finds key points where the mask, if any, is not 0, and lists them level by level in the image's
  // coordinates. With useProvided it takes the given ones instead, less those near the edge; a
  // negative octave counts as 0. Unless `descriptors` is noArr(), its row i describes point i in 32
  // bytes. An empty image leaves both outputs as they are.
  void get(InArr image, InArr mask, KeyPointList& keypoints, OutArr descriptors,
           bool useProvided = false) const;

  // Detection alone: the above with one level, get_opt with more.
  void get(InArr image, InArr mask, KeyPointList& keypoints) const;

  // Detection without angles, one level at a time. It leaves the list as it is unless the image is
  // grey and first_level is 0.
  void get_opt(InArr image, InArr mask, KeyPointList& keypoints) const;

  // Fills an empty list with the points that descriptors compare, around (0, 0).
  void buildPartterns(vector<Point>& pattern) const;

  // For getDesc: pads and blurs a grey image, and turns the pattern into offsets in the result.
  void prepare(InArr image, OutArr prepared, vector<int>& offsets) const;

  // Describes points of the image before its padding, without rotation. `status`, unless noArr(),
  // gets 1 for each point far enough from the edge, and the others keep a row of zeros.
  void getDesc(InArr prepared, const vector<int>& offsets, const vector<Point2f>& points,
               OutArr descriptors, OutArr status = noArr()) const;
  void getDesc(InArr prepared, const vector<int>& offsets, const KeyPointList& keypoints,
               OutArr descriptors, OutArr status = noArr()) const;

  int n_features = 500;  // over all levels
  int n_levels = 8;
  int edge_threshold = 31;  // points nearer than this to their level's edge are dropped
  int first_level = 0;      // the level that has the image's scale
  int WTA_K = 2;            // points compared for one code of a descriptor: 2, 3 or 4
  int fast_threshold = 20;
  float scale_factor = 1.2f;  // between neighbouring levels
  int score_type = HARRIS_SCORE;
  int patch_size = 31;  // of the orientation and of the descriptor
};

// How many times smaller than the image a level is.
VELMORA_API float get_scale(int level, int first_level, double scale_factor);

// Fills one list for each level with oriented key points, in that level's coordinates. `masks` is
// empty or has an entry for each level. A single level is thinned by suppression and a grid;
// several are ranked, each to its share of n_features.
VELMORA_API void calKeyPoints(const vector<Mat>& levels, const vector<Mat>& masks,
                              vector<KeyPointList>& lists, int n_features, float scale_factor,
                              int first_level, int edge_threshold, int patch_size, int score_type,
                              int fast_threshold);

}  // namespace ivx
