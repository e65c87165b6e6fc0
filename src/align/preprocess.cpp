/*
 * Prepares each frame on a worker thread and leaves the pyramid and the sharpness score in that
 * frame's slots of the context. A start call first joins the slot's earlier worker, then fills an
 * argument record for the new thread. The wait call joins the workers before it frees those
 * records, and must come before the results are used.
 */
#include "align/preprocess.h"

#include <algorithm>
#include <utility>

#include "align/flow/pyramid.h"
#include "align/sharpness.h"
#include "kpr/core/border.h"
#include "kpr/core/matrix.h"
#include "platform/packed.h"
#include "platform/result.h"
#include "platform/workers.h"

using namespace velmora;

namespace {

constexpr int kWindow = 21;  // the tracker's, and the rim that it leaves out
constexpr int kTopLevel = 3;
constexpr int kScoredLevel = 2;

int convert_frame(const Context& context, Image& frame, int index) {
  const Buffer<Image>& backup = context.input_backups[index];
  // The frame's descriptor must already describe the NV12 form, while the backup holds the host's
  // YUYV one. The pixels go from the second to the first.
  if (!backup || backup[0].format != VELMORA_FORMAT_YUYV || frame.format != VELMORA_FORMAT_NV12 ||
      frame.width != backup[0].width) {
    return kInvalidArgument;
  }
  return Img_Color_Convert(context.memory, backup.data(), &frame);
}

int preprocess(const PreprocessArguments& arguments) {
  Context& context = *arguments.context;
  Image& frame = *arguments.frame;
  const int index = arguments.frame_index;
  if (context.converted) {
    if (const int result = convert_frame(context, frame, index)) return result;
  }

  // A pyramid that stops short, for want of pixels or of memory, gives 4.
  const ivx::Rect inner(kWindow, kWindow, frame.width - 2 * kWindow, frame.height - 2 * kWindow);
  // A 640 x 480 frame leaves 598 x 438 pixels; one of 42 or fewer either way leaves none.
  if (inner.empty()) return kOutOfMemory;
  std::vector<ivx::Mat>& pyramid = context.pyramids[index];
  const ShortageWatch watch;
  // The rim of one window lets level 0 refer to the frame's own pixels instead of a copy, so these
  // must outlive the pyramid's use.
  const int top =
      ivx::buildOpticalFlowPyramid(matrix_of(luma_of(frame))(inner), pyramid, {kWindow, kWindow},
                                   kTopLevel, /*withDerivatives=*/false, ivx::BORDER_REFLECT_101,
                                   ivx::BORDER_CONSTANT, /*tryReuseInputImage=*/true);
  if (watch.tripped() || top != kTopLevel) return kOutOfMemory;

  // Level 2 is already at 4:1, so it is measured at full resolution, which needs no scratch.
  Image level = grey_image(plane_of<uint8_t>(pyramid[kScoredLevel]));
  Image* levels[] = {&level};
  return vktImage_variance_compuate(levels, /*scratch=*/nullptr, &context.sharpness[index],
                                    /*first=*/0, /*end=*/1, kFullResolutionMode, kLowNoise);
}

void join(Context& context, int index) {
  // Emptying the slot keeps a later join from meeting the same thread twice.
  vktMThreadDestory(std::exchange(context.preprocess_threads[index], Thread{}));
}

}  // namespace

void* thread_tenvale_preprocess(void* arguments) {
  return run_job<PreprocessArguments, preprocess>(arguments);
}

int vktdo_tenvale_preprocess(Context* context, _tag_VKT_INPUTINFO* input, int index) {
  if (!context || !input || index < 0 || index >= kMaxFrames || !input->frame[index]) {
    return kInvalidArgument;
  }
  join(*context, index);  // an earlier worker of this slot still uses the arguments

  Buffer<PreprocessArguments>& arguments = context->preprocess_arguments[index];
  if (!arguments) arguments = Buffer<PreprocessArguments>(context->memory, 1);
  if (!arguments) return kOutOfMemory;
  arguments[0] = {context, input->frame[index], kOk, index};

  context->preprocess_threads[index] =
      vktMThreadCreate(thread_tenvale_preprocess, arguments.data());
  if (context->preprocess_threads[index]) return kOk;
  // A slot without a thread keeps no arguments.
  arguments = {};
  return kOutOfMemory;
}

int vktWait_VKT_PreProcess(Context* context, int count) {
  if (!context) return kInvalidArgument;
  for (int i = 0; i < std::min(count, kMaxFrames); ++i) {
    join(*context, i);
    context->preprocess_arguments[i] = {};
  }
  return kOk;
}
