/*
 * Drives the public enhancement calls, and a few of the steps under them, with bad, borderline and
 * cancelled input, and checks the result code together with what a call leaves behind. A
 * TestHandle supplies the context, a Burst the frames and a TestImage the output. Copies made
 * before a call serve as the yardstick, because a call may sharpen its frames in place and writes
 * resolved settings back into the VKT record. Handles are shared between the cases of a test, so
 * state that survived from one call would disturb the next.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include <velmora/zoom.h>

#include "context/context.h"
#include "driver/core.h"
#include "driver/packed_burst.h"
#include "driver/upscale_step.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// The records of a call, for a case to spoil.
struct Records {
  // Its frame pointers lead to first and second of the same object, so a plain copy of Records
  // still points into the original.
  _tag_VKT_INPUTINFO input;
  Image first, second, output;
  _tag_VKT_PARAM param;
};

TEST(Entry, ARefusedCallChangesNoPixelAndNoDescriptor) {
  const struct {
    const char* what;
    int result;
    std::function<void(Records&)> spoil;
  } cases[] = {
      {"no frames", 2, [](Records& r) { r.input.frame_count = 0; }},
      {"13 frames", 2, [](Records& r) { r.input.frame_count = 13; }},
      {"a null frame", 2, [](Records& r) { r.input.frame[1] = nullptr; }},
      {"a null plane", 2,
       [](Records& r) { r.second.plane[Planes(r.second).count() - 1] = nullptr; }},
      {"a short pitch", 2, [](Records& r) { --r.output.pitch[Planes(r.output).count() - 1]; }},
      {"a vast pitch", 2, [](Records& r) { r.first.pitch[0] = (1 << 24) + 1; }},
      {"mixed formats", 2, [](Records& r) { r.second.format = 0x802; }},
      {"another output format", 2, [](Records& r) { r.output.format = 0x802; }},
      {"other frame formats", 2, [](Records& r) { r.first.format = r.second.format = 0x801; }},
      {"grey", 2, [](Records& r) { r.first.format = r.second.format = r.output.format = 0x701; }},
      {"mixed sizes", 2, [](Records& r) { r.second.height = 46; }},
      {"odd frames", 2, [](Records& r) { r.first.width = r.second.width = 63; }},
      {"an odd output", 2, [](Records& r) { r.output.height = 47; }},
      {"an empty output", 2, [](Records& r) { r.output.width = r.output.height = 0; }},
      {"a side of 32768", 3, [](Records& r) { r.output.width = r.output.height = 32768; }},
      {"another aspect", 3, [](Records& r) { r.output.height = 40; }},
      {"an aspect that only a crop may have", 3, [](Records& r) { r.output.height = 42; }},
      {"a crop of another aspect", 3,
       [](Records& r) {
         // The crop is enlarged 2 times across (64 / 32) but about 2.18 times down (48 / 22),
         // which is too far apart.
         r.param.crop = {0, 0, 32, 22};
       }},
      {"a zoom of 20", 3,
       [](Records& r) {
         // Both sides grow by exactly 20 (60 / 3 and 40 / 2), so the aspect is right and only the
         // size of the zoom can be refused.
         r.param.crop = {0, 0, 3, 2}, r.output.width = 60, r.output.height = 40;
       }},
  };
  const TestHandle handle(1 << 16);
  // Neither format is one that the cases write into a descriptor (0x701, 0x801, 0x802), so each
  // mismatch is a real one in both passes.
  for (const uint32_t format : {0x501, 0x601}) {
    const Burst original({64, 48, 2, format});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Burst burst = original;
      const TestImage blank(64, 48, format), output = blank;
      // The descriptors are copies, but their planes still point at the pixels of burst and
      // output. Spoiling one leaves those objects intact, while a stray write by the call would
      // show in them.
      Records r{
          {2, {&r.first, &r.second}}, *burst.frames[0], *burst.frames[1], *output, default_param()};
      c.spoil(r);
      // Taken after the spoiling, so that the spoiled descriptor is what has to come back
      // unchanged.
      const Records given = r;

      EXPECT_EQ(VKT_Enhancement(handle.get(), &r.input, &r.output, &r.param, nullptr, nullptr),
                c.result);
      EXPECT_TRUE(same_descriptor(r.first, given.first) && same_descriptor(r.output, given.output));
      EXPECT_TRUE(same_pixels(*burst.frames[0], *original.frames[0]));
      EXPECT_TRUE(same_pixels(*output, *blank));
    }
  }
}

TEST(Entry, RefusesBadPointersAndBuffersThatCannotServe) {
  const TestHandle handle;
  _tag_VKT_PARAM param = default_param();
  Burst burst({16, 16, 2});
  TestImage output(16, 16);
  _tag_VKT_INPUTINFO input = burst.input();
  EXPECT_EQ(enhance(nullptr, burst, output, param), kInvalidArgument);
  EXPECT_EQ(enhance(&param, burst, output, param), kInvalidArgument);
  EXPECT_EQ(VKT_Enhancement(handle.get(), nullptr, output.get(), &param, nullptr, nullptr), 2);
  EXPECT_EQ(VKT_Enhancement(handle.get(), &input, nullptr, &param, nullptr, nullptr), 2);
  EXPECT_EQ(VKT_Enhancement(handle.get(), &input, output.get(), nullptr, nullptr, nullptr), 2);
  // The output is also an input frame. Here that is unsupported, whereas the 0x501 frame below,
  // used the same way, gives an invalid argument.
  EXPECT_EQ(enhance(handle.get(), burst, burst.frames[1], param), kUnsupported);

  Burst packed({16, 16, 1, 0x501}), narrow({2, 2, 1, 0x501});
  TestImage narrow_output(2, 2, 0x501);
  EXPECT_EQ(enhance(handle.get(), packed, packed.frames[0], param), kInvalidArgument);
  EXPECT_EQ(enhance(handle.get(), narrow, narrow_output, param), kInvalidArgument);
}

TEST(Entry, ClampsTheLevelsAndDerivesTheNoiseSettings) {
  const struct {
    float iso;
    int output_size, noise_mode, flow_scale, levels;
  } cases[] = {{799, 32, 2, 1, 1}, {NAN, 32, 2, 1, 1}, {800, 32, 0, 4, 3}, {800, 48, 1, 1, 3}};
  const TestHandle handle;
  for (const auto& c : cases) {
    Burst burst({32, 32});
    TestImage output(c.output_size, c.output_size);
    _tag_VKT_PARAM param{1, -3, 50, 0, {}, 0, c.iso};
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    // The call writes the values it used into the host's record: reference 1 becomes 0, strength
    // -3 becomes 0 and sharpening 50 becomes 35.
    EXPECT_EQ(std::tuple(param.reference_index, param.strength_level, param.sharpen_level),
              std::tuple(0, 0, 35));
    EXPECT_EQ(std::tuple(handle->noise_mode, handle->flow_scale, handle->fusion_level_count),
              std::tuple(c.noise_mode, c.flow_scale, c.levels));
  }
}

TEST(Entry, DerivesTheSettingsOfLargeImagesAndPollsBeforeItWrites) {
  // Each limit is tried from both sides. A crop of 4096 x 2560 keeps detection scale 1, and one
  // more row makes it 4. An output of 5632 x 4096 is the last with normal sharpening; at 4098 rows
  // ISO 900 is also lowered to 400, unless the strength is 5.
  const struct {
    Rect crop;
    int width, height, strength, detection_scale;
    bool normal;
    float iso;
  } cases[] = {{{0, 0, 4096, 2560}, 4096, 2560, 4, 1, true, 900},
               {{0, 0, 4096, 2561}, 4096, 2560, 4, 4, true, 900},
               {{0, 0, 3520, 2560}, 5632, 4096, 4, 1, true, 900},
               {{0, 0, 3520, 2560}, 5632, 4098, 4, 1, false, 400},
               {{0, 0, 3520, 2560}, 5632, 4098, 5, 1, false, 900}};
  const TestHandle handle;
  TestImage frame(4100, 2600), canvas(5632, 4098);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    _tag_VKT_INPUTINFO input{1, {frame.get()}};
    // All cases draw on one canvas through a view of their own size, which spares an allocation of
    // many megapixels per case.
    Image output = view_of(*canvas, {0, 0, c.width, c.height});
    _tag_VKT_PARAM param{-10, c.strength, 20, 0, c.crop, 0, 900};
    // Stops the call at its first poll. The settings are in the handle by then, so these sizes can
    // be checked without the cost of the picture.
    const auto stop = [](int32_t, int32_t, void*) { return 1; };
    EXPECT_EQ(VKT_Enhancement(handle.get(), &input, &output, &param, stop, nullptr), kCancelled);

    EXPECT_EQ(std::tuple(handle->detection_scale, handle->normal_size_sharpening, param.iso),
              std::tuple(c.detection_scale, c.normal, c.iso));
    EXPECT_EQ(handle->noise_mode, kHighNoiseScaled);  // by the figure that the host gave
    EXPECT_TRUE(c.normal || handle->after_sharpen == (std::array{112, 7, 4}));
    // The automatic choice, -10, is resolved and written back even though the call is cancelled.
    EXPECT_EQ(param.reference_index, 0);
    // The public call clears the flag before it returns; otherwise the next call on this handle
    // would start out cancelled.
    EXPECT_FALSE(handle->cancelled);
  }
  EXPECT_EQ(canvas.luma().row(0)[0], TestPlane<uint8_t>::kUnwritten);
}

TEST(Entry, ItsStepsRefuseWhatItWouldNeverHandThem) {
  const TestHandle handle(1 << 16);
  Burst burst({16, 16, 2, 0x501});
  // Only the second frame has the wrong format, so a step that converted frames while still
  // checking them would already have altered the first.
  burst.frames[1] = TestImage(16, 16, 0x601);
  const TestImage untouched = burst.frames[0];
  TestImage output(16, 16, 0x501);
  _tag_VKT_INPUTINFO input = burst.input();
  EXPECT_EQ(vktInput_Img_Color_Convert(handle->memory, handle.get(), &input, output.get()), 2);
  EXPECT_TRUE(burst.frames[0]->format == 0x501 && same_pixels(*burst.frames[0], *untouched));
  EXPECT_EQ(vktDst_Img_Color_InvConvert(handle->memory, handle.get(), output.get()), 2);

  _tag_VKT_PARAM param = default_param();
  EXPECT_EQ(vktEnhancement(handle.get(), &input, nullptr, &param, nullptr, nullptr), 2);
  EXPECT_EQ(vktUpscale_nX(nullptr, burst.frames[1].get(), nullptr), 2);
  EXPECT_EQ(vktUpscale_nX(nullptr, burst.frames[1].get(), burst.frames[1].get()), 3);
}

TEST(Entry, OneAnswerAtAnyPollCancelsAndRestoresTheDescriptors) {
  const TestHandle handle(1 << 24);
  // One frame and two frames take different roads, and each has polls of its own.
  for (const int count : {1, 2}) {
    const Burst original({128, 96, count, 0x501});
    const auto call = [&](Poller& poller) {
      Burst burst = original;
      TestImage output(128, 96, 0x501);
      const Image frame_given = *burst.frames[0], output_given = *output;
      _tag_VKT_PARAM param = default_param();
      // 32 x 24 pixels become 128 x 96, a zoom of 4.
      param.crop = {40, 40, 72, 64};
      const int result = enhance(handle.get(), burst, output, param, poller.get());
      EXPECT_TRUE(same_descriptor(*burst.frames[0], frame_given));
      EXPECT_TRUE(same_descriptor(*output, output_given));
      return result;
    };
    // A full run that only counts. Each call gets a fresh copy of the burst, so later runs pass
    // through the same polls.
    Poller counter;
    ASSERT_EQ(call(counter), kOk);
    const int polls = counter.polls();
    // Polls are numbered from 0, so polls - 1 is the last one. An answer there must still turn a
    // nearly finished call into a cancelled one.
    for (const int nth : {0, 1, 2, polls / 2, polls - 2, polls - 1}) {
      // Only this one poll asks to stop and the later ones do not, so the call has to remember the
      // answer.
      Poller once(nth, nth);
      EXPECT_EQ(call(once), kCancelled) << "poll " << nth << " of " << polls;
    }
  }
}

TEST(Entry, TheZoomFamilyGivesTheSamePictureAndWritesNothingBack) {
  const TestHandle handle;
  // The twin is copied before the first call, which may sharpen the frames it is given.
  Burst burst({96, 64, 3}), twin = burst;
  TestImage expected(120, 80), output(120, 80);
  _tag_VKT_PARAM vkt{-10, 10, 3, 0, {10, 8, 70, 48}, 0, 800};
  ASSERT_EQ(enhance(handle.get(), burst, expected, vkt), kOk);

  _tag_VTN_INPUTINFO input{
      0, 3, {twin.frames[0].get(), twin.frames[1].get(), twin.frames[2].get()}};
  // ISO comes before the crop here and is an integer. The strength is 20 against 10 above, and the
  // pictures must still be equal.
  _tag_VTN_PARAM vtn{-10, 20, 3, 0, 800, 0, vkt.crop, 0};
  const _tag_VTN_PARAM given = vtn;
  ASSERT_EQ(VTN_Enhancement(handle.get(), &input, output.get(), &vtn, nullptr, nullptr), kOk);
  EXPECT_TRUE(same_pixels(*output, *expected));
  // The VKT call replaces a reference of -10 by the index it chose; this family must leave even
  // that field alone.
  EXPECT_EQ(std::memcmp(&vtn, &given, sizeof vtn), 0);
}

// Blurs by repeated means of each pixel's right and lower neighbours.
void blur(Plane<uint8_t> luma) {
  for (int pass = 0; pass < 12; ++pass) {
    // The last row and column have no neighbours to read and stay as they are. Reading only to the
    // right and below means that a walk from the top left never meets a pixel already averaged in
    // the same pass.
    paint(luma.crop({0, 0, luma.width - 1, luma.height - 1}), [&](int x, int y) {
      const uint8_t *row = luma.row(y) + x, *below = luma.row(y + 1) + x;
      // Adding 2 rounds to nearest: a sum of 42 gives 11, where plain division would give 10.
      return (row[0] + row[1] + below[0] + below[1] + 2) / 4;
    });
  }
}

TEST(Entry, ABlurredFrameIsDroppedUnlessItIsNamed) {
  const TestHandle handle;
  Burst original({160, 120, 2});
  blur(original.frames[0].luma());
  TestImage expected(160, 120), output(160, 120);

  // With the blurred frame dropped, the burst has to give exactly what the sharp frame gives
  // alone.
  Burst sharp_only = original;
  sharp_only.frames.erase(sharp_only.frames.begin());
  _tag_VKT_PARAM param = default_param();
  ASSERT_EQ(enhance(handle.get(), sharp_only, expected, param), kOk);

  // The second call names the frame, and must not go by the first call's scores.
  for (const int asked : {1, -10}) {
    Burst burst = original;
    // Set anew for each call, because the call before wrote its own choice here.
    param.reference_index = asked;
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);
    // The index counts in the host's list, where the sharp frame is still number 1 although frame
    // 0 was dropped.
    EXPECT_EQ(param.reference_index, 1);
    EXPECT_TRUE(same_pixels(*output, *expected));
  }

  param.reference_index = 0;
  // Copied first, since the call below works on the original burst itself.
  const TestImage blurred = original.frames[0];
  ASSERT_EQ(enhance(handle.get(), original, output, param), kOk);
  EXPECT_EQ(param.reference_index, 0);
  // A blurred frame that is named as reference has to shape the result: the output must be more
  // than twice as close to it as to the sharp picture.
  EXPECT_LT(rms_difference(output.luma(), blurred.luma()),
            rms_difference(output.luma(), expected.luma()) / 2);
}

}  // namespace
}  // namespace velmora::test
