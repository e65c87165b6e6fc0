/*
 * Checks BMP files against stb in both directions, since an error shared by our reader and writer
 * would cancel out in a round trip.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "Modules/core/temporary_file.h"
#include "kpr/core/bmpio.h"
#include "support/matrices.h"

namespace velmora::test {
namespace {

TEST(BmpOracle, AnotherReaderOpensOurFiles) {
  const TemporaryFile file;
  Random random;
  for (const auto& [channels, to_rgb] :
       {std::pair{1, cv::COLOR_GRAY2RGB}, {3, cv::COLOR_BGR2RGB}, {4, cv::COLOR_BGRA2RGB}}) {
    // Rows of 13 pixels need 3, 1 and 0 bytes of padding for the three channel counts.
    const cv::Mat image = random_matrix({13, 6}, random, channels);
    ivx::saveBmp(file.path(), image);
    cv::Size size;
    uint8_t* pixels = stbi_load(file.path(), &size.width, &size.height, nullptr, 3);
    ASSERT_TRUE(pixels) << stbi_failure_reason();
    cv::Mat expected;
    cv::cvtColor(image, expected, to_rgb);
    // The matrix borrows the pixels, so they are freed after the comparison.
    EXPECT_TRUE(same_matrix(cv::Mat(size, CV_8UC3, pixels), expected)) << channels;
    stbi_image_free(pixels);
  }
}

TEST(BmpOracle, WeOpenAnotherWritersFile) {
  const TemporaryFile file;
  Random random;
  const cv::Mat rgb = random_matrix({13, 6}, random, 3);
  // stb takes RGB in packed rows and stores it as BGR, which is the order expected after loading.
  ASSERT_TRUE(stbi_write_bmp(file.path(), rgb.cols, rgb.rows, 3, rgb.data));
  cv::Mat loaded, expected;
  ivx::loadBmp(file.path(), loaded);
  cv::cvtColor(rgb, expected, cv::COLOR_RGB2BGR);
  EXPECT_TRUE(same_matrix(loaded, expected));
}

}  // namespace
}  // namespace velmora::test
