// Runs either form of the VOR family twice: undisturbed, and then short of memory or threads.
#include <cmath>
#include <optional>

#include <velmora/upscaler.h>

#include "choices.h"
#include "platform/arithmetic.h"
#include "platform/result.h"
#include "support/host.h"

namespace velmora::test {
namespace {

constexpr int kMaxSourceArea = 10'000;
constexpr int kMaxDestinationArea = 300'000;
// Lies above the 65536 that the bilinear resizer accepts, so that its refusal can be reached.
constexpr int kMaxSide = 70'000;

uint32_t choose_format(Choices& choices) {
  if (!choices.one_in(8)) {
    return choices.one_of<uint32_t>(
        {VELMORA_FORMAT_NV12, VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21, VELMORA_FORMAT_GREY});
  }
  return choices.one_of<uint32_t>(
      {VELMORA_FORMAT_YUYV, VELMORA_FORMAT_I422, VELMORA_FORMAT_NV16, 0, 0xFFFFFFFF});
}

TestImage choose_source(Choices& choices) {
  const auto [width, height] = choices.size(kMaxSourceArea, kMaxSide);
  // The whole-factor form takes only even sides. One source in eight skips the rounding, so odd
  // sides are tried too.
  const int multiple = choices.one_in(8) ? 1 : 2;
  TestImage source(round_up(width, multiple), round_up(height, multiple), choose_format(choices),
                   choices.padding());
  Content(choices).draw(*source);
  return source;
}

TestImage choose_destination(Choices& choices, const Image& source) {
  const double ratio = choices.one_of({2.0, 3.0, 4.0, 1.0, choices.between(1, 255) / 48.0});
  const auto side = [&](int length) {
    // The whole factor is (dst_width + 8) / src_width, and these misses fall on both sides of its
    // tolerance. For a source 100 wide at ratio 2, a miss of -8 gives 200 / 100 = 2, but -9 gives
    // 199 / 100 = 1, which is refused.
    const int miss = choices.one_in(4) ? choices.between(-10, 10) : 0;
    return std::max(round_to_int(length * ratio) + miss, 1);
  };
  auto [width, height] = choices.one_in(8) ? choices.size(kMaxDestinationArea, kMaxSide)
                                           : std::pair{side(source.width), side(source.height)};
  // Lowers the height to keep the area in bounds: 1000 x 500 becomes 1000 x 300. A width above
  // 300,000 would give 0 rows, so 1 is the least.
  height = std::clamp(kMaxDestinationArea / width, 1, height);
  return {width, height, choices.one_in(16) ? choose_format(choices) : source.format,
          choices.padding()};
}

// What the handle is made for, which need not be what it is run on.
struct Plan {
  bool whole_factor;
  int format;
  int sizes[4];

  int run(void* memory, Image& source, Image& destination) const {
    const auto [src_width, src_height, dst_width, dst_height] = sizes;
    void* handle = nullptr;
    _tag_VOR_PARAM param{};
    int result = whole_factor ? VOR_InitOrvanth_nX(memory, &handle, format, src_width, src_height,
                                                   dst_width, dst_height)
                              : VOR_InitOrvanth(memory, &handle, format, src_width, src_height,
                                                dst_width, dst_height);
    // A failed init must leave the handle null. If it does not, the result becomes a code that
    // fuzz() accepts from neither call, so the broken promise fails the test.
    if (result != kOk) return handle ? kSystemError : result;
    // The result is held back until the handle is released, which happens after a failed run too.
    result = (whole_factor ? VOR_Orvanth_nX : VOR_Orvanth)(handle, &source, &destination, &param);
    (whole_factor ? VOR_UninitOrvanth_nX : VOR_UninitOrvanth)(&handle);
    return result;
  }
};

struct Outcome {
  int result;
  TestImage destination;
};

Outcome call(const Plan& plan, void* memory, const TestImage& source, const TestImage& destination,
             uint8_t fill, const Denials& denials) {
  FencedImage from(source), to(destination);
  // The two calls use different fills, so a luma pixel that the upscaler leaves unwritten differs
  // between their results.
  fill_plane(luma_of(*to), fill);
  // Only the library's work runs under the denials; the images are set up and checked outside
  // them.
  const int result = denials.during([&] { return plan.run(memory, *from.get(), *to.get()); });
  EXPECT_TRUE(from.held() && to.held());
  EXPECT_TRUE(same_pixels(*from, *source));
  return {result, std::move(to)};
}

}  // namespace

void fuzz(Choices& choices) {
  constexpr int kAmpleSize = 4 << 20;
  const Denials denials(choices);
  // 20 is the smallest multiple of 4 from which a manager can be made; 0 means no buffer.
  const int buffer_size = choices.one_in(2) ? 20 + choices.magnitude(kAmpleSize) : 0;
  const TestImage source = choose_source(choices);
  const TestImage destination = choose_destination(choices, *source);

  const Image &from = *source, &to = *destination;
  Plan plan{choices.one_in(2),
            static_cast<int>(choices.one_in(16) ? choose_format(choices) : from.format),
            {from.width, from.height, to.width, to.height}};
  for (int& size : plan.sizes) {
    if (choices.one_in(16))
      size = choices.one_of({size + 2, 2 * size, choices.usually_between(0, 64), INT_MAX - 1});
  }

  // The reference run gets ample memory and no denials. Its temporary memory lives until the full
  // expression ends, and so outlasts the call.
  const Outcome expected = call(plan, TestMemory(kAmpleSize, 0).get(), source, destination, 0, {});
  // Running out of memory is allowed even here, because an altered size in the plan can ask for
  // more than 4 MiB.
  ASSERT_TRUE(expected.result == kOk ||
              (expected.result >= kInvalidArgument && expected.result <= kOutOfMemory));
  // A refused plan leaves no picture to compare with.
  if (expected.result != kOk) return;

  const Outcome outcome =
      call(plan, TestMemory(buffer_size).get(), source, destination, 0xFF, denials);
  // A shortage may make the call fail, but it must not change the pixels of one that succeeds.
  if (outcome.result == kOk) {
    ASSERT_TRUE(same_pixels(*outcome.destination, *expected.destination));
  } else {
    ASSERT_EQ(outcome.result, kOutOfMemory);
    // Memory can run out only if the heap was made to fail or a limited buffer was given. A lack
    // of threads alone is no excuse.
    ASSERT_TRUE(denials.heap_fails() || buffer_size > 0);
  }
}

}  // namespace velmora::test
