/*
 * Runs the per-frame preprocessing that scores sharpness ahead of time, then the enhancement that
 * uses those scores. One test follows a burst through both stages and checks the chosen reference
 * and the output. The other covers errors and a handle that is released while its thread may still
 * be running.
 */
#include "align/preprocess.h"

#include "platform/packed.h"
#include "platform/result.h"
#include "support/burst.h"
#include "support/failing_threads.h"
#include "support/host.h"

namespace velmora::test {
namespace {

// What a host that turns the switch on has to do for a packed burst.
void prepare_conversion(Context& context, Burst& burst) {
  context.converted = true;
  for (size_t i = 0; i < burst.frames.size(); ++i) {
    context.input_backups[i] = Buffer<Image>(context.memory, 1);
    // The original description must be saved before the frame is overwritten with its two-plane
    // view, since it is restored from here.
    context.input_backups[i][0] = *burst.frames[i];
    *burst.frames[i].get() = two_plane_view(*burst.frames[i]);
  }
}

TEST(Preprocess, LeavesScoresAndPixelsReadyForTheEnhancement) {
  for (const uint32_t format : {0x801, 0x501}) {
    const TestHandle handle(16 << 20);
    handle->preprocess_on = true;
    Burst burst({320, 280, 3, format, 2});
    // Two flat frames have no gradients, so the textured frame 1 must become the reference.
    for (const int flat : {0, 2}) fill_plane(burst.frames[flat].plane(0), 90);
    render_scene(*burst.frames[1]);
    if (format == VELMORA_FORMAT_YUYV) prepare_conversion(*handle.get(), burst);

    _tag_VKT_INPUTINFO input = burst.input();
    // Every frame is started before the enhancement, which then relies on their scores.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(vktdo_tenvale_preprocess(handle.get(), &input, i), kOk);
    TestImage output(320, 280, format);
    _tag_VKT_PARAM param = default_param();
    ASSERT_EQ(enhance(handle.get(), burst, output, param), kOk);

    EXPECT_EQ(param.reference_index, 1);
    EXPECT_EQ(handle->sharpness[0], 0);
    EXPECT_EQ(handle->kept_frame_map[0], 1);
    // The caller gets its frame back in the format it came in, also after a conversion.
    EXPECT_EQ(burst.frames[1]->format, format);
    EXPECT_TRUE(shows_window(*output, {0, 0, 320, 280}));
  }
}

TEST(Preprocess, ReportsWhatItCannotDoAndIsJoinedByTheHandlesRelease) {
  const TestHandle handle;
  Burst tiny({40, 40}), large({320, 280});
  _tag_VKT_INPUTINFO input = tiny.input();
  PreprocessArguments arguments{handle.get(), input.frame[0], kOk, 0};
  // Called directly rather than as a thread, so the result can be read at once.
  thread_tenvale_preprocess(&arguments);
  EXPECT_EQ(arguments.result, kOutOfMemory);
  EXPECT_EQ(vktdo_tenvale_preprocess(handle.get(), &input, 1), kInvalidArgument);
  {
    const FailingThreads failing;
    EXPECT_EQ(vktdo_tenvale_preprocess(handle.get(), &input, 0), kOutOfMemory);
    // The slot must be empty after a failed start, or a thread that never ran would seem to be
    // pending.
    EXPECT_FALSE(handle->preprocess_arguments[0]);
  }
  input = large.input();
  // The temporary handle is released at the end of this statement, so the release has to wait for
  // the thread. `large` outlives it.
  EXPECT_EQ(vktdo_tenvale_preprocess(TestHandle().get(), &input, 0), kOk);
}

}  // namespace
}  // namespace velmora::test
