/*
 * Checks BMP and raw files by round trip, by their exact bytes and by the report that a failure
 * leaves. TemporaryFile supplies the path and lets a test read or replace the contents, while
 * Reports gathers the errors. Many expected reports include a source line, so those numbers must
 * follow when the code that raises them moves.
 */
#include "kpr/core/bmpio.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "Modules/core/temporary_file.h"
#include "support/matrices.h"
#include "support/reported.h"

namespace velmora::test {
namespace {

std::vector<uint32_t> words_at(const Bytes& bytes, int offset, int count) {
  std::vector<uint32_t> words(count);
  // The words come after a two-byte signature and so are not aligned, which memcpy allows. at()
  // checks the first byte alone, and the caller has to know that the rest exists.
  std::memcpy(words.data(), &bytes.at(offset), count * sizeof(uint32_t));
  return words;
}

TEST(Bmp, ViewsOfEveryPaddingComeBackUnchanged) {
  const TemporaryFile file;
  Random random;
  for (const int channels : {1, 3, 4}) {
    for (int width = 1; width <= 4; ++width) {
      // The view starts inside its parent, so its stride is wider than its rows. With three
      // channels the widths need 1, 2, 3 and 0 bytes of padding.
      const cv::Mat view = random_matrix({7, 5}, random, channels)({2, 1, width, 3});
      cv::Mat loaded;
      ivx::saveBmp(file.path(), view);
      ivx::loadBmp(file.path(), loaded);
      EXPECT_TRUE(same_matrix(loaded, view));
    }
  }
}

TEST(Bmp, HeadersAndColourTablesFollowTheChannels) {
  using Words = std::vector<uint32_t>;
  const TemporaryFile file;
  ivx::saveBmp(file.path(), cv::Mat(2, 1, CV_8UC1));
  Bytes bytes = file.read();
  // Headers of 54 bytes and 256 colours of 4 bytes put the pixels at 1078, and two rows padded to
  // 4 end the file at 1086. 0x80001 is one plane with 8 bits a pixel.
  EXPECT_EQ(words_at(bytes, 2, 15), (Words{1086, 0, 1078, 40, 1, 2, 0x80001, 0, 0, 0, 0, 256, 256,
                                           0xFF000000, 0xFF010101}));

  Bytes pixels = {1, 2, 3, 4};
  ivx::saveBmp(file.path(), cv::Mat(2, 1, CV_8UC2, pixels.data()));
  bytes = file.read();
  ASSERT_EQ(bytes.size(), 78u);
  // Rows are stored from the bottom up, so 3 and 4 come before 1 and 2. Four words of masks after
  // the 54 bytes of headers put the pixels at 70.
  EXPECT_EQ(words_at(bytes, 2, 19), (Words{78, 0, 70, 40, 1, 2, 0x100001, 3, 0, 0, 0, 4, 0, 0xF800,
                                           0x07E0, 0x001F, 0, 0x0403, 0x0201}));
}

TEST(Bmp, DamagedFilesAreRefusedBeforeTheOutputIsTouched) {
  const TemporaryFile file;
  // This file has 90 bytes: 54 of headers and three rows of 9 padded to 12. A cut at 89, or pixels
  // said to begin at 55, leaves it one byte short.
  ivx::saveBmp(file.path(), cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 2, 3)));
  const Bytes sound = file.read();
  const auto with = [&](int offset, int32_t word) {
    Bytes bytes = sound;
    std::memcpy(&bytes[offset], &word, sizeof word);
    return bytes;
  };
  const auto cut = [](const Bytes& bytes, int length) {
    return Bytes(bytes.begin(), bytes.begin() + length);
  };
  const auto short_of = [&](int length) { return cut(sound, length); };
  const struct {
    Bytes bytes;
    int code, line;
  } cases[] = {{with(0, 'P'), -974, 77},         {cut(with(0, 'P'), 2), -974, 77},
               {cut(with(0, 'P'), 1), -966, 69}, {with(30, 3), -974, 86},
               {with(18, 0), -974, 86},          {with(22, -3), -974, 86},
               {with(28, 4), -974, 86},          {with(28, 12), -974, 86},
               {with(28, 40), -974, 86},         {with(18, INT_MAX), -974, 86},
               {with(22, INT_MAX), -974, 86},    {with(10, -1), -974, 86},
               {with(22, 100000000), -966, 69},  {with(10, 55), -966, 69},
               {short_of(0), -966, 69},          {short_of(1), -966, 69},
               {short_of(2), -966, 69},          {short_of(13), -966, 69},
               {short_of(20), -966, 69},         {short_of(53), -966, 69},
               {short_of(89), -966, 69}};
  Reports reports;
  for (const auto& c : cases) {
    file.write(c.bytes);
    // New for each case, so that still being empty shows that nothing was allocated.
    cv::Mat untouched;
    ivx::loadBmp(file.path(), untouched);
    EXPECT_TRUE(reported(reports, c.code, c.line)) << &c - cases;
    EXPECT_TRUE(untouched.empty());
  }
}

TEST(Raw, ReadsWhatThereIsAndWritesWholeStrides) {
  const TemporaryFile file;
  Reports reports;
  Bytes data = {1, 2, 3, 4, 5, 6}, buffer(4, 9);
  ivx::saveRaw(file.path(), data.data(), 3);
  ivx::loadRaw(file.path(), buffer.data(), 4);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 9}));

  const cv::Mat parent(2, 3, CV_8UC1, data.data());
  ivx::saveRaw(file.path(), parent);
  EXPECT_EQ(file.read(), data);
  ivx::saveRaw(file.path(), parent.colRange(1, 2));
  // Two strides of 3 from the second byte reach one past the parent, and that byte is written as
  // 0.
  EXPECT_EQ(file.read(), (Bytes{2, 3, 4, 5, 6, 0}));
  ivx::saveRaw(file.path(), parent({2, 1, 1, 1}));
  EXPECT_EQ(file.read(), (Bytes{6, 0, 0}));
  EXPECT_TRUE(reports.take().empty());
}

TEST(Files, EveryFailureIsReported) {
  // A path that can't be opened, a device whose writes fail for want of space, and a directory,
  // which opens but can't be read.
  const char *missing = "/no/such/folder", *full = "/dev/full", *unreadable = "/";
  cv::Mat image(2, 2, CV_8UC1, cv::Scalar(7));
  Reports reports;
  ivx::loadBmp(ivx::string(), image);
  EXPECT_TRUE(reported(reports, -966, 69));
  ivx::loadBmp(unreadable, image);
  EXPECT_TRUE(reported(reports, -966, 69));
  ivx::saveBmp(full, cv::Mat(2, 2, CV_16UC1));
  EXPECT_TRUE(reported(reports, -971, 115, "img.depth() == TYPE_8U && !img.empty()"));
  for (const char* path : {missing, full}) {
    const int code = path == missing ? -971 : -966;
    const char* text = path == missing ? "fp" : "";
    ivx::saveBmp(path, image);
    EXPECT_TRUE(reported(reports, -966, 122));
    ivx::saveRaw(path, image.data, 4);
    EXPECT_TRUE(reported(reports, code, 206, text));
    ivx::saveRaw(path, image);
    EXPECT_TRUE(reported(reports, code, 216, text));
    ivx::loadRaw(path == missing ? missing : unreadable, image.data, 4);
    EXPECT_TRUE(reported(reports, code, 198, text));
  }
  ivx::loadRaw(full, image.data, -1);
  EXPECT_EQ(reports.take_one().code, -996);
  // Four pixels of 7: the failed loads have not changed the image.
  EXPECT_EQ(cv::sum(image)[0], 28);
}

}  // namespace
}  // namespace velmora::test
