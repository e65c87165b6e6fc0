// Gives loadBmp any bytes as a file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "choices.h"
#include "kpr/core/bmpio.h"
#include "support/host.h"

namespace velmora::test {
namespace {

constexpr int kHeaderSize = 54;

// As a rule, the fields that the loader reads get values at or near those that it serves.
std::vector<uint8_t> choose_file(Choices& choices) {
  if (choices.one_in(16)) return choices.ConsumeRemainingBytes<uint8_t>();
  const auto side = [&] {
    return choices.one_in(4) ? choices.magnitude(INT_MAX) : choices.usually_between(1, 12);
  };
  const std::pair<int, int32_t> fields[] = {
      {0, 'B' | 'M' << 8},
      {10, choices.usually_between(0, 2 * kHeaderSize)},  // the pixels' offset
      {18, side()},
      {22, side()},
      {28, choices.one_of({8, 16, 24, 32, choices.usually_between(0, 64)})},  // bits a pixel
      {30, choices.usually_between(0, 0)},                                    // compression
  };
  const int length = choices.magnitude(1023);
  std::vector<uint8_t> bytes = choices.ConsumeRemainingBytes<uint8_t>();
  bytes.resize(std::max(length, kHeaderSize));
  for (const auto& [offset, value] : fields) std::memcpy(&bytes[offset], &value, sizeof value);
  bytes.resize(length);
  return bytes;
}

}  // namespace

void fuzz(Choices& choices) {
  const std::vector<uint8_t> bytes = choose_file(choices);
  const int file = memfd_create("bmp", 0);
  ASSERT_EQ(write(file, bytes.data(), bytes.size()), std::ssize(bytes));

  Reports reports;
  ivx::Mat image;
  ivx::loadBmp(("/proc/self/fd/" + std::to_string(file)).c_str(), image);
  close(file);

  // Either an image or a report, and no header can claim more memory than its file has bytes.
  ASSERT_EQ(reports.take().size(), image.empty() ? 1u : 0u);
  ASSERT_LE(image.total() * image.elemSize(), bytes.size());
}

}  // namespace velmora::test
