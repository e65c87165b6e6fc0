/*
 * Tests how point pairs become one motion model per image block. The coarse 3 x 3 layer comes
 * first and may discard pairs, its models pass to finer grids, single blocks are refitted, and the
 * result is smoothed and its seams are closed by confidence. Each step is called alone on layers
 * with one row of nine values per block, and the whole chain is run for several grid sizes.
 * Outputs start out as a shift by 999, so a block that was not written shows up as such.
 */
#include "align/motion/motion_model.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "align/motion/pairs.h"
#include "align/motion/robust_fit.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// Set up as the alignment does it, for one frame.
struct Motion : Motion_Model_Optimization {
  explicit Motion(int side = 12) : Motion_Model_Optimization(1, side) {
    model_type = kHomographyModel;
    layer_count = side == 1 ? -1 : 2;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the function
    // and cannot be used in a constructor.
    EXPECT_EQ(motion_model_memory_allocation(), kOk);
  }

  // The pairs are taken by value, so whatever the fit removes is lost only from this copy. The
  // image has the full size but a single byte behind it, so this works only as long as the fit
  // does not read pixels.
  int fit(PointPairs pairs, ivx::Mat& models) {
    uint8_t pixel = 0;
    ivx::Mat mask;
    return do_motion_model_optimization(ivx::Mat(kImage, CV_8U, &pixel), pairs.from, pairs.to,
                                        models, {grid_size, grid_size}, mask, 0);
  }

  float confidence(int row, int column) const {
    // Confidences lie row by row: in a grid of 12, row 2 and column 2 are entry 26.
    return patch_records[0].confidence[row * grid_size + column];
  }
};

const Homography kUnwritten = Homography::shift(999, 999);

ivx::Mat layer_of(int side, const Homography& model, int type = CV_64F) {
  // The nine values are turned into one row and repeated, so a side of 3 gives a 9 x 9 matrix.
  ivx::Mat layer = cv::repeat(ivx::Mat(model.m).t(), side * side, 1);
  layer.convertTo(layer, type);
  return layer;
}

// Well inside one of the coarse layer's 3 x 3 cells of kImage.
ivx::Rect cell_area(int cell) { return {cell % 3 * 1400, cell / 3 * 1050, 1000, 800}; }

ivx::Rect block_at(int block, int side) {
  // The division rounds down: for a side of 12 a block is 333 x 250, and block 13 starts at (333,
  // 250).
  const ivx::Size size = kImage / side;
  return {{block % side * size.width, block / side * size.height}, size};
}

// The largest gap between a layer's models and `motion`, each in its own block.
double layer_gap(const ivx::Mat& layer, int side, const Homography& motion) {
  double largest = 0;
  for (int block = 0; block < side * side; ++block) {
    // A single model may come as a 3 x 3 matrix, whose first row would hold only three of the nine
    // values.
    const ivx::Mat model = side == 1 ? layer : layer.row(block);
    largest = std::max(largest, gap(homography_in(model), motion, block_at(block, side)));
  }
  return largest;
}

TEST(MotionModel, EveryGridGetsThePlausibleMotionOrTheIdentity) {
  // Nine pairs are refused and the output stays as it was, ten are enough. A shift of 199.5 pixels
  // passes, but 200.5 or an area factor of 1.06 is replaced by the identity, and that still counts
  // as success.
  const struct {
    int pairs;
    Homography motion;
    int result;
    Homography expected;
  } cases[] = {{9, kShake, kInvalidArgument, kUnwritten},
               {10, kShake, kOk, kShake},
               {200, kTilt, kOk, kTilt},
               {450, kTilt, kOk, kTilt},
               {200, Homography::shift(199.5, 0), kOk, Homography::shift(199.5, 0)},
               {200, Homography::shift(0, -200.5), kOk, {}},
               {200, {{1.03, 0, 0, 0, 1.03, 0, 0, 0, 1}}, kOk, {}}};
  for (const int side : {1, 6, 12}) {
    for (const auto& c : cases) {
      ivx::Mat models = layer_of(side, kUnwritten, CV_32F);
      EXPECT_EQ(Motion(side).fit(scattered(c.pairs, c.motion), models), c.result);
      EXPECT_EQ(models.type(), CV_32F);
      EXPECT_LT(layer_gap(models, side, c.expected), 0.02) << side << ", case " << &c - cases;
    }
  }
  // A grid of 24 is refused although there are plenty of pairs.
  ivx::Mat models = layer_of(24, kUnwritten, CV_32F);
  EXPECT_EQ(Motion(24).fit(scattered(200, kShake), models), kInvalidArgument);
}

TEST(MotionModel, TheGlobalFitFollowsTheModelType) {
  Motion motion(1);
  motion.model_type = kAffineModel;
  // An affine model cannot follow the perspective part of kTilt, which moves the far edge by about
  // 4000 x 4000 x 4e-7 = 6.4 pixels. The wide threshold leaves room for that.
  motion.ransac_threshold = 10;
  ivx::Mat model;
  ASSERT_EQ(motion.fit(scattered(50, kTilt), model), kOk);
  EXPECT_EQ(homography_in(model).m[6], 0);
  EXPECT_LT(gap(homography_in(model), kTilt), 4);
}

TEST(MotionModel, RecordsThatDoNotFitAreRefusedAndFreed) {
  // Declared before the motion object, so the pool is destroyed after it and is still there when
  // the records are given back.
  TestMemory memory(4000);
  Motion_Model_Optimization motion(5, 12);
  motion.mem_handle = memory.get();
  EXPECT_EQ(motion.motion_model_memory_allocation(), kOutOfMemory);
}

TEST(CoarseLayer, NeedsFiftyInliersAndKeepsThePairsThatItExplains) {
  for (const int inliers : {49, 50}) {
    PointPairs pairs;
    // All inliers lie in the upper third, the first row of cells. Cell 8 therefore has none, and
    // its row shows whether the layer was filled beyond the first model.
    scatter(pairs, inliers, kShake, 0, {0, 0, 4000, 1000});
    const Points good = pairs.from;
    scatter(pairs, 10, Homography::shift(90, 90), 5);
    ivx::Mat layer = layer_of(3, kUnwritten);
    const int result = Motion().pre_multi_optimize(pairs.from, pairs.to, layer, kImage);
    EXPECT_EQ(result, inliers == 50 ? kOk : SINGLE_MODEL);
    // With 50 inliers the ten stray pairs are removed from the caller's lists and the order of the
    // others is kept. With 49 nothing is removed, and only row 0 receives the dominant motion.
    EXPECT_EQ(pairs.from == good, inliers == 50);
    EXPECT_LT(gap(homography_in(layer.row(0)), kShake), 0.02);
    EXPECT_LT(gap(homography_in(layer.row(8)), inliers == 50 ? kShake : kUnwritten), 0.02);
  }
}

TEST(CoarseLayer, CellsThatEachHaveTooFewPairsLeaveTheDominantMotion) {
  PointPairs pairs;
  for (int cell = 0; cell < 9; ++cell) {
    // Nine times six makes 54 pairs, enough for the dominant motion, but no cell can be fitted by
    // itself.
    scatter(pairs, 6, kShake, 0, cell_area(cell));
  }
  ivx::Mat layer = layer_of(3, kUnwritten);
  EXPECT_EQ(Motion().pre_multi_optimize(pairs.from, pairs.to, layer, kImage), SINGLE_MODEL);
  EXPECT_LT(gap(homography_in(layer.row(0)), kShake), 0.02);
}

TEST(CoarseLayer, KeepsThePairsThatAFirstModelSendsWithinAPixel) {
  // The middle cell holds too few pairs for a model of its own, so it takes the homography of the
  // other cells' inliers, and its pairs stay only if that or another cell's model explains them.
  const Homography corners = Homography::shift(7, -4);
  // `edges` moves cells 1, 3, 5 and 7, and `miss` is how far the middle cell's targets are pushed
  // off. At 0.9 pixels the pairs stay, at 1 they go.
  const struct {
    Homography edges;
    Position miss;
    bool kept;
  } cases[] = {{corners, {0.9, 0}, true},
               {corners, {1, 0}, false},
               {corners, {0, -1.5}, false},
               // Only a fit that takes pairs 4.5 pixels off as inliers comes between the cells.
               {Homography::shift(11.5, -4), {}, true}};
  for (const auto& c : cases) {
    PointPairs pairs;
    for (const int cell : {0, 1, 2, 3, 5, 6, 7, 8}) {
      scatter(pairs, 12, cell % 2 == 0 ? corners : c.edges, 0, cell_area(cell));
    }
    const PointPairs others = pairs;
    Homography between;
    // The matrix is a view of `between`, so the fit writes its result straight into it.
    ivx::Mat model(3, 3, CV_64F, between.m.data()), no_mask;
    ASSERT_EQ(ransac_homography_transform(others.from, others.to, model, 5, no_mask), kOk);

    scatter(pairs, 6, between, 0, cell_area(4));
    // Only the middle cell's pairs, which were appended last, are pushed off. The 96 before them
    // stay exact.
    for (int i = others.size(); i < pairs.size(); ++i) {
      pairs.to[i] += ivx::Point2f(c.miss.x, c.miss.y);
    }
    const PointPairs expected = c.kept ? pairs : others;
    ivx::Mat layer = layer_of(3, kUnwritten);
    EXPECT_EQ(Motion().pre_multi_optimize(pairs.from, pairs.to, layer, kImage), kOk);
    EXPECT_EQ(pairs.size(), expected.size()) << "case " << &c - cases;
    EXPECT_TRUE(pairs.from == expected.from && pairs.to == expected.to) << "case " << &c - cases;
  }
}

TEST(CoarseLayer, TakesEveryPointOfTheImageAndRefusesOneBeyondTheCells) {
  // Three cells of 18 pixels end one short of 55.
  for (const int end : {54, 60}) {
    PointPairs pairs;
    scatter(pairs, 100, {}, 0, {0, 0, 55, 55});
    // An area of one pixel pins this pair to (end, end). Pixel 54 is the last of the image and
    // must be accepted although it lies past the third cell; 60 is outside the image.
    scatter(pairs, 1, {}, 0, {end, end, 1, 1});
    ivx::Mat layer = layer_of(3, kUnwritten);
    EXPECT_EQ(Motion().pre_multi_optimize(pairs.from, pairs.to, layer, {55, 55}),
              end == 54 ? kOk : kInvalidArgument);
  }
}

TEST(BlockLayers, ChildrenStartFromTheirParent) {
  ivx::Mat coarse(9, 9, CV_64F), fine(36, 9, CV_64F);
  cv::randu(coarse, 0, 1);
  ASSERT_EQ(Motion().layer_optimal(coarse, fine, {3, 3}, {6, 6}), kOk);
  // Child 16 is row 2, column 4 of the 6 x 6 grid, so its parent is row 1, column 2, which is
  // block 5. The four children of that block must copy it exactly.
  for (const int child : {16, 17, 22, 23}) EXPECT_EQ(cv::norm(fine.row(child), coarse.row(5)), 0);
  // A finer grid that does not double both sides is refused.
  EXPECT_EQ(Motion().layer_optimal(coarse, fine, {3, 3}, {4, 4}), kInvalidArgument);
  EXPECT_EQ(Motion().layer_optimal(coarse, fine, {3, 3}, {6, 3}), kInvalidArgument);
}

TEST(BlockLayers, ABlockIsRefittedFromSixPairsOnIfThatIsPlausible) {
  // Twelve blocks of 10 pixels end at 120, and the last block also takes the strip beyond.
  const ivx::Size image(130, 130);
  const Homography shift = Homography::shift(2, 1);
  PointPairs pairs;
  // Block 0 has one pair too few, block 1 just enough, and block 2 has enough but is stretched by
  // 1.2, which is not plausible. These refusals leave the model as it was.
  scatter(pairs, 5, shift, 0, {0, 0, 10, 10});
  scatter(pairs, 6, shift, 0, {10, 0, 10, 10});
  scatter(pairs, 9, {{1.2, 0, 0, 0, 1, 0, 0, 0, 1}}, 0, {20, 0, 10, 10});
  scatter(pairs, 9, shift, 0, {120, 120, 10, 10});
  // So far from the origin, a little noise bends a homography more than is plausible.
  scatter(pairs, 9, shift, 0.02, {100, 100, 10, 10});
  ivx::Mat layer = layer_of(12, kUnwritten);
  ASSERT_EQ(Motion().block_homo_estimate(layer, pairs.from, pairs.to, image, {12, 12}), kOk);
  for (int block = 0; block < 144; ++block) {
    const bool refitted = block == 1 || block == 130 || block == 143;
    const ivx::Rect area(block % 12 * 10, block / 12 * 10, 10, 10);
    EXPECT_LT(gap(homography_in(layer.row(block)), refitted ? shift : kUnwritten, area), 0.1)
        << block;
  }
  // An exact 0 in the bottom row is the mark of an affine model, which is what block 130 ends up
  // with.
  EXPECT_EQ(layer.at<double>(130, 6), 0);
}

TEST(PatchConfidence, WeighsThePointsInABlockAndItsAncestors) {
  PointPairs pairs;
  // The blocks are 4000 / 12 rounded up, 334 pixels, wide. These 29 points are one short of what
  // makes the record ready.
  scatter(pairs, 3, {}, 0, {0, 0, 334, 250});
  scatter(pairs, 5, {}, 0, {334, 0, 334, 250});
  scatter(pairs, 21, {}, 0, {668, 500, 334, 250});
  Motion motion;
  motion.CalPatchConfidence(pairs.from, kImage, 0);
  EXPECT_EQ(motion.patch_records[0].confidence_ready, 0);

  scatter(pairs, 1, {}, 0, {668, 500, 334, 250});
  motion.CalPatchConfidence(pairs.from, kImage, 0);
  EXPECT_EQ(motion.patch_records[0].confidence_ready, 1);
  EXPECT_FLOAT_EQ(motion.confidence(0, 0), 0.38f);
  EXPECT_FLOAT_EQ(motion.confidence(2, 2), 1);
  // This block and its parent in the 6 x 6 grid are empty, so the 0.2 comes from the 3 x 3 cell
  // above them, which holds all 30 points. Block (11, 11) has no points at any of these levels and
  // still gets 0.06.
  EXPECT_FLOAT_EQ(motion.confidence(0, 2), 0.2f);
  EXPECT_FLOAT_EQ(motion.confidence(11, 11), 0.06f);

  // The largest float below 720 has to fall into the last block of 60 pixels, not into one past
  // the end.
  const float edge = std::nextafter(720.0f, 0.0f);
  motion.CalPatchConfidence(Points(30, {edge, edge}), {720, 720}, 0);
  EXPECT_FLOAT_EQ(motion.confidence(11, 11), 1);
}

// Solves (I + 0.1 Laplacian) x = b for each of the first eight values: the system's LU factors by
// elimination in block order, then both substitutions with 1e-7 added to every pivot.
ivx::Mat smoothed_by_formula(const ivx::Mat& layer, int side) {
  const int blocks = side * side;
  ivx::Mat lu = ivx::Mat::eye(blocks, blocks, CV_64F);
  const auto a = [&](int i, int j) -> double& { return lu.at<double>(i, j); };
  for (int i = 0; i < blocks; ++i) {
    for (int j = 0; j < blocks; ++j) {
      // Neighbours share an edge. Each adds 0.1 to the diagonal, so a corner block has 1.2, a
      // border block 1.3 and an inner one 1.4.
      if (std::abs(i % side - j % side) + std::abs(i / side - j / side) == 1) {
        a(i, i) += 0.1;
        a(i, j) = -0.1;
      }
    }
  }
  // The factors replace the matrix in place, multipliers below the diagonal. No row exchange is
  // needed, as each diagonal exceeds the sum of the other entries in its row by 1.
  for (int k = 0; k < blocks; ++k) {
    for (int i = k + 1; i < blocks; ++i) {
      a(i, k) /= a(k, k);
      for (int j = k + 1; j < blocks; ++j) a(i, j) -= a(i, k) * a(k, j);
    }
  }

  ivx::Mat smooth(blocks, 9, CV_32F, cv::Scalar(1));
  std::vector<double> x(blocks);
  for (int value = 0; value < 8; ++value) {
    for (int k = 0; k < blocks; ++k) {
      double sum = 0;
      for (int j = 0; j < k; ++j) sum += a(k, j) * x[j];
      x[k] = (layer.at<double>(k, value) - sum) / (1 + 1e-7);
    }
    // Runs from the last block back, since each value needs the final ones after it.
    for (int k = blocks - 1; k >= 0; --k) {
      double sum = 0;
      for (int j = k + 1; j < blocks; ++j) sum += a(k, j) * x[j];
      x[k] = (x[k] - sum) / (a(k, k) + 1e-7);
      smooth.at<float>(k, value) = static_cast<float>(x[k]);
    }
  }
  return smooth;
}

TEST(Smoothing, SolvesTheScreenedLaplaceSystem) {
  for (const int side : {6, 12}) {
    ivx::Mat layer(side * side, 9, CV_64F), smooth;
    cv::randu(layer, -1, 1);
    ASSERT_EQ(Motion().global_homography_smooth(layer, smooth, {side, side}), kOk);
    // No tolerance here: the sums have to be taken in double and in the same order to round to the
    // same floats.
    EXPECT_EQ(cv::norm(smooth, smoothed_by_formula(layer, side), cv::NORM_INF), 0);
    for (int block = 0; block < side * side; ++block) {
      ivx::Mat restored = smooth.row(block).clone();
      for (int other = 0; other < side * side; ++other) {
        const int steps =
            std::abs(other % side - block % side) + std::abs(other / side - block / side);
        // Applies the system to the result, which must bring back the input. This check does not
        // depend on the elimination above.
        if (steps == 1) restored += 0.1 * (smooth.row(block) - smooth.row(other));
      }
      for (int i = 0; i < 8; ++i)
        ASSERT_NEAR(restored.at<float>(i), layer.at<double>(block, i), 1e-6);
      ASSERT_EQ(smooth.at<float>(block, 8), 1);
    }
  }
  ivx::Mat output;
  // The layer has 576 rows, enough for any of these grids, so it is the grid itself that is
  // refused.
  for (const ivx::Size grid : {ivx::Size(5, 5), {12, 6}, {24, 24}}) {
    EXPECT_EQ(Motion().global_homography_smooth(layer_of(24, {}), output, grid), kInvalidArgument);
  }
  EXPECT_EQ(Motion().global_homography_smooth({}, output, {6, 6}), kInvalidArgument);
}

TEST(SeamRemoval, NeighboursMeetAtTheConfidenceWeightedMeanOfTheirCorners) {
  Motion motion;
  Patch_Confidence_Record& record = motion.patch_records[0];
  std::fill_n(record.confidence, 144, 0.1f);
  // Block 0 is shifted by 1 and its three neighbours at the corner by 0, so the weighted mean
  // there is 0.7 x 1 / (0.7 + 3 x 0.1) = 0.7.
  record.confidence[0] = 0.7f;
  ivx::Mat models = layer_of(12, {}, CV_32F);
  models.at<float>(0, 2) = 1;
  models.at<float>(143, 2) = 300;  // too far for any plausible model to bridge
  const auto x_of = [&](int block, ivx::Point2f point) {
    ivx::Point2f mapped;
    coordinate_transform(point, models.ptr<float>(block), mapped);
    return mapped.x;
  };

  // Without a ready record the call must change nothing.
  motion.remove_patch_disconnection(models.ptr<float>(), kImage, 0);
  EXPECT_EQ(x_of(13, {334, 250}), 334);
  record.confidence_ready = 1;
  motion.remove_patch_disconnection(models.ptr<float>(), kImage, 0);
  for (const int block : {0, 1, 12, 13}) EXPECT_NEAR(x_of(block, {334, 250}), 334.7, 1e-3);
  // The image corner belongs to block 0 alone and keeps its shift of 1, and a corner away from
  // block 0 stays in place.
  EXPECT_NEAR(x_of(0, {0, 0}), 1, 1e-3);
  EXPECT_NEAR(x_of(13, {668, 500}), 668, 1e-3);
  // Block 143 keeps its own model, 3999 + 300, when no plausible one can close the seam.
  EXPECT_EQ(x_of(143, {3999, 2999}), 4299);
}

}  // namespace
}  // namespace velmora::test
