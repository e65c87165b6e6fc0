/*
 * Presents packed YUYV images to the stages as two-plane ones and packs the output again
 * afterwards. The original descriptors wait in the context as backups while the caller's are
 * rewritten, and the pixel conversions read or write through them. Restoring copies the backups
 * back and drops them.
 */
#include "driver/packed_burst.h"

#include "platform/packed.h"
#include "platform/result.h"

using namespace velmora;

namespace {

// The backup is taken before the rewrite, which replaces the only other copy of the packed layout.
int back_up_and_rewrite(void* memory, Image& image, Buffer<Image>& backup) {
  if (image.format != VELMORA_FORMAT_YUYV) return kInvalidArgument;
  backup = Buffer<Image>(memory, 1);
  if (!backup) return kOutOfMemory;
  backup[0] = image;
  image = two_plane_view(image);
  return kOk;
}

// All descriptors come before any pixels, so that a burst that is refused keeps those.
int convert(void* memory, Context& context, const _tag_VKT_INPUTINFO& input, Image& output) {
  // The first frame decides for the whole burst, so a later frame in another format is refused.
  // With preprocessing on, the frames are left alone here.
  const bool converts_frames =
      !context.preprocess_on && input.frame[0]->format == VELMORA_FORMAT_YUYV;
  const int count = converts_frames ? input.frame_count : 0;
  context.converted |= converts_frames;

  for (int i = 0; i < count; ++i) {
    if (const int result = back_up_and_rewrite(memory, *input.frame[i], context.input_backups[i])) {
      return result;
    }
  }
  if (output.format == VELMORA_FORMAT_YUYV) {
    if (const int result = back_up_and_rewrite(memory, output, context.output_backup)) {
      return result;
    }
  }
  for (int i = 0; i < count; ++i) {
    Image* packed = context.input_backups[i].data();
    if (const int result = Img_Color_Convert(memory, packed, input.frame[i])) return result;
  }
  return kOk;
}

}  // namespace

int vktInput_Img_Color_Convert(void* memory, Context* context, _tag_VKT_INPUTINFO* input,
                               Image* output) {
  const int result = convert(memory, *context, *input, *output);
  // If the third frame is refused, the first two are already rewritten; this puts them back.
  if (result != kOk) restore_descriptors(*context, *input, *output);
  return result;
}

int vktDst_Img_Color_InvConvert(void* memory, Context* context, Image* output) {
  // No backup means that the output was never rewritten, so there is nothing to pack.
  if (!context->output_backup) return kInvalidArgument;
  Image& packed = context->output_backup[0];
  if (const int result = Img_Color_InvConvert(memory, output, &packed)) return result;
  *output = packed;
  return kOk;
}

void vktRelease_Bak_Img(void* /*memory*/, Context* context) {
  for (Buffer<Image>& backup : context->input_backups) backup = {};
  context->output_backup = {};
}

// Images without a backup keep their descriptors. A repeated call finds no backups and changes no
// descriptor, so the entry can call this again after a failed conversion.
void velmora::restore_descriptors(Context& context, const _tag_VKT_INPUTINFO& input,
                                  Image& output) {
  for (int i = 0; i < input.frame_count; ++i) {
    if (context.input_backups[i]) *input.frame[i] = context.input_backups[i][0];
  }
  if (context.output_backup) output = context.output_backup[0];
  context.converted = false;
  vktRelease_Bak_Img(context.memory, &context);
}
