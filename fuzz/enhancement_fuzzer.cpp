// Makes one enhancement call twice: undisturbed, and then short of memory or threads, or cancelled.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <velmora/enhancement.h>
#include <velmora/memory.h>

#include "choices.h"
#include "context/context.h"
#include "platform/arithmetic.h"
#include "platform/result.h"
#include "support/host.h"

namespace velmora::test {
namespace {

constexpr int kMaxBurstArea = 300'000;
constexpr int kMaxOutputArea = 150'000;
constexpr int kMaxSide = 32768;
constexpr int kMaxBufferSize = 16 << 20;

// The arguments of a call, which works on copies of them.
struct Arguments {
  std::vector<TestImage> frames;
  TestImage output{2, 2};
  _tag_VKT_PARAM param{};
  int fusion_count = 0;
  int flaw = 0;  // see spoil()
};

// Most windows are the size that gives the frame's aspect a zoom ratio of up to 17.
Rect choose_crop(Choices& choices, int width, int height) {
  // Half the runs leave the crop all zeros.
  if (!choices.one_in(2)) return {};
  if (choices.one_in(8)) {
    // The corners are drawn independently, so the window may be inverted, empty or outside the
    // frame.
    return {choices.usually_between(0, width), choices.usually_between(0, height),
            choices.usually_between(0, width), choices.usually_between(0, height)};
  }
  const int crop_width = choices.one_in(2) ? choices.between(1, width) : choices.magnitude(width);
  const int crop_height =
      choices.one_in(2) ? choices.between(1, height) : height * crop_width / width;
  const int left = choices.between(0, width - crop_width);
  const int top = choices.between(0, height - crop_height);
  return {left, top, left + crop_width, top + crop_height};
}

TestImage choose_output(Choices& choices, const Image& frame, const Rect& crop) {
  // A window that is not inside the frame has no usable size, so the output is then derived from
  // the whole frame.
  const bool cropped = crop.left >= 0 && crop.left < crop.right && crop.right <= frame.width &&
                       crop.top >= 0 && crop.top < crop.bottom && crop.bottom <= frame.height;
  const int width = cropped ? width_of(crop) : frame.width;
  const int height = cropped ? height_of(crop) : frame.height;

  const double wanted = choices.one_of(
      {1.0, 2.0, 4.0, 6.0, 8.0, choices.between(1, 255) / 128.0, choices.between(1, 255) / 15.0});
  // Holds the output near the area limit. From 400 x 300, a wanted ratio of 4 drops to about
  // 1.118, which gives 448 x 336 once the sides are made even.
  const double ratio = std::min(wanted, std::sqrt(1.0 * kMaxOutputArea / width / height));
  const auto side = [&](int length) {
    // Drawn for each side separately, so the output's aspect may depart from that of the window.
    const double skew = choices.one_in(4) ? choices.between(-16, 16) / 100.0 : 0;
    const double scaled = length * std::min(ratio + skew, 2 * ratio);
    return std::clamp(2 * round_to_int(scaled / 2), 2, kMaxSide);
  };
  return {side(width), side(height), frame.format, choices.padding()};
}

Arguments choose_arguments(Choices& choices) {
  const uint32_t format = choices.one_of<uint32_t>(
      {VELMORA_FORMAT_NV12, VELMORA_FORMAT_I420, VELMORA_FORMAT_NV21, VELMORA_FORMAT_YUYV});
  const int count = choices.one_of({1, 2, 2, 3, choices.between(1, kMaxFrames)});
  // The area is shared among the frames: twelve get at most 25,000 pixels each before rounding,
  // and a single frame gets no more than each of two.
  auto [width, height] = choices.size(kMaxBurstArea / std::max(count, 2), kMaxSide);
  width = round_up(width, 2);
  height = round_up(height, 2);

  Arguments arguments;
  _tag_VKT_PARAM& param = arguments.param;
  param.crop = choose_crop(choices, width, height);
  arguments.output = choose_output(choices, {format, width, height, {}, {}}, param.crop);
  // The upper end is one past the last frame, so an index that is out of range comes up regularly.
  param.reference_index = choices.usually_between(-1, count);
  param.strength_level = choices.usually_between(0, 10);
  param.sharpen_level = choices.usually_between(0, 35);
  using Float = std::numeric_limits<float>;
  param.iso =
      choices.one_of({400.0f, 800.0f, 6400.0f, -1.0f, Float::quiet_NaN(), Float::infinity()});
  arguments.fusion_count = choices.usually_between(4, kMaxFrames);
  arguments.flaw = choices.one_in(16) ? choices.between(1, 255) : 0;

  Content content(choices);
  const int reach = choices.magnitude(255);
  for (int i = 0; i < count; ++i) {
    const TestImage& frame =
        arguments.frames.emplace_back(width, height, format, choices.padding());
    // Now and then the content changes in the middle of a burst, so that frames have nothing in
    // common to align.
    if (choices.one_in(16)) content = Content(choices);
    content.draw(*frame, choices.between(0, reach), choices.between(0, reach));
  }
  return arguments;
}

// Makes a descriptor wrong in one way, though never so that it describes memory that is not there.
void spoil(Image& image, int flaw) {
  switch (flaw) {
    case 0: image.format ^= 0x1000; break;
    case 1: image.format = VELMORA_FORMAT_GREY; break;
    case 2: image.width -= 1; break;
    case 3: image.height -= 2; break;
    case 4: image.width = -image.width; break;
    case 5: image.plane[Planes(image).count() - 1] = nullptr; break;
    case 6: image.pitch[0] = image.width - 1; break;
    default: image.pitch[Planes(image).count() - 1] = 0;
  }
}

struct Outcome {
  int result;
  TestImage output;
};

Outcome call(void* handle, const Arguments& arguments, uint8_t fill, const Denials& denials,
             Poller& poller) {
  // Works on fresh copies, because a call may change its frames and both calls must start from the
  // same ones. The output goes in last, and pointers are taken only after that, since adding it
  // may move the images.
  std::vector<FencedImage> images(arguments.frames.begin(), arguments.frames.end());
  Image& output = *images.emplace_back(arguments.output).get();
  _tag_VKT_INPUTINFO input{static_cast<int>(arguments.frames.size()), {}};
  for (int i = 0; i < input.frame_count; ++i) input.frame[i] = images[i].get();

  // One number selects both image and flaw. With five images, 29 gives image 3 (29 / 8) and flaw 5
  // (29 % 8), a missing last plane. The output can be hit as well.
  if (arguments.flaw) spoil(*images[arguments.flaw / 8 % images.size()].get(), arguments.flaw % 8);
  // A spoiled descriptor must not be walked here, so the output is filled only when all are sound.
  if (!arguments.flaw) {
    for (const Plane<uint8_t> plane : Planes(output)) fill_plane(plane, fill);
  }
  std::vector<Image> descriptors;
  // Recorded after the spoiling, to show below that the call leaves even faulty descriptors as
  // they were.
  for (const FencedImage& image : images) descriptors.push_back(*image);

  _tag_VKT_PARAM param = arguments.param;
  VKT_Set_FusionNum(handle, arguments.fusion_count);
  // Only the call itself runs under the denials; the copies and checks around it need their
  // memory.
  const int result = denials.during([&] {
    return VKT_Enhancement(handle, &input, &output, &param, poller.get()->callback, &poller);
  });

  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_TRUE(images[i].held());
    EXPECT_TRUE(same_descriptor(*images[i], descriptors[i]));
  }
  // The output is the last image, and its fence has already been taken down by held().
  return {result, std::move(images.back())};
}

}  // namespace

void fuzz(Choices& choices) {
  const Denials denials(choices);
  const int buffer_size = choices.one_in(2) ? 4096 + choices.magnitude(kMaxBufferSize) : 0;
  const int cancel_at = choices.one_in(4) ? choices.magnitude(255) : INT_MAX;
  const Arguments arguments = choose_arguments(choices);

  Poller patient;
  // The undisturbed call sets the standard: it may succeed or refuse its arguments, and nothing
  // else. It too runs without extra threads, as default Denials refuse them.
  const Outcome expected = call(TestHandle().get(), arguments, 0x00, {}, patient);
  const bool refused = expected.result == kInvalidArgument || expected.result == kUnsupported;
  ASSERT_TRUE(expected.result == kOk || refused) << expected.result;
  if (refused) {
    // Arguments must be judged before the first poll, so a refusal never comes halfway through the
    // work.
    ASSERT_EQ(patient.polls(), 0) << "refused after the work had begun";
    return;
  }

  Poller poller(cancel_at, cancel_at);
  // The output starts as 0xFF here and as 0x00 in the first call, so a pixel that the library
  // failed to write shows up as a difference.
  const Outcome outcome = call(TestHandle(buffer_size).get(), arguments, 0xFF, denials, poller);
  // More polls than this mean that the cancelling one was reached, and then no other result will
  // do. Without a cancellation the limit is INT_MAX.
  if (poller.polls() > cancel_at) {
    ASSERT_EQ(outcome.result, kCancelled);
  } else if (outcome.result == kOk) {
    // A call that succeeds despite a shortage must give exactly the undisturbed pixels.
    ASSERT_TRUE(same_pixels(*outcome.output, *expected.output));
  } else if (outcome.result == kEventFailed) {
    ASSERT_TRUE(denials.heap_fails());
  } else {
    ASSERT_EQ(outcome.result, kOutOfMemory);
    // Running short needs a cause: either the heap was made to fail, or the call had a buffer of
    // limited size.
    ASSERT_TRUE(denials.heap_fails() || buffer_size > 0);
  }
}

}  // namespace velmora::test
