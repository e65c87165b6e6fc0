// The VTN family, which translates its records and forwards to the VKT family.
#include <algorithm>

#include <velmora/zoom.h>

#include "platform/result.h"

using namespace velmora;

// Hosts fill these records themselves, so a changed size would break them. The second check
// applies only where pointers take 4 bytes, as the record holds pointers.
static_assert(sizeof(_tag_VTN_PARAM) == 44);
static_assert(sizeof(void*) != 4 || sizeof(_tag_VTN_INPUTINFO) == 56);

namespace {

// A count out of range is passed on, for the VKT family to refuse.
_tag_VKT_INPUTINFO translate(const _tag_VTN_INPUTINFO& input) {
  _tag_VKT_INPUTINFO result{input.frame_count, {}};
  // The clamp keeps the copy inside both arrays while the result carries the count as given. The
  // frame pointers are copied, not the descriptors, so a change to a descriptor still reaches the
  // host.
  std::copy_n(input.frame, std::clamp<int>(input.frame_count, 0, VKT_MAX_FRAMES), result.frame);
  return result;
}

// The settings that the preprocessing and the enhancement share.
_tag_VKT_PARAM translate(const _tag_VTN_PARAM& param) {
  _tag_VKT_PARAM result;
  // The defaults go in first, so that settings without a counterpart here hold proper values and
  // not indeterminate ones.
  VKT_GetDefaultParam(&result);
  result.reference_index = param.reference_index;
  result.strength_level = param.strength_level;
  result.crop = param.crop;
  result.iso = static_cast<float>(param.iso);
  return result;
}

}  // namespace

int32_t VTN_GetDefaultParam(_tag_VTN_PARAM* param) {
  if (!param) return kInvalidArgument;
  *param = {.reference_index = -10,
            .strength_level = 6,
            .sharpen_level = 4,
            .reserved0 = 0,
            .iso = 400,
            .reserved1 = 0,
            .crop = {},
            .reserved2 = 0};
  return kOk;
}

// The sharpen level is not carried over here, so the preprocessing sees the VKT default for it.
int32_t VTN_PreProcess(void* handle, _tag_VTN_INPUTINFO* input, int32_t reserved,
                       _tag_VTN_PARAM* param) {
  // The translation dereferences both records, so they are checked here. The handle goes through
  // unchecked, for the VKT family to judge.
  if (!input || !param) return kInvalidArgument;
  _tag_VKT_INPUTINFO burst = translate(*input);
  _tag_VKT_PARAM settings = translate(*param);
  return VKT_Preprocess(handle, &burst, reserved, &settings);
}

int32_t VTN_Enhancement(void* handle, _tag_VTN_INPUTINFO* input, __tag_NOPX_OFFSCREEN* output,
                        _tag_VTN_PARAM* param, VelmoraProgressCallback callback, void* user_data) {
  if (!input || !param) return kInvalidArgument;
  _tag_VKT_INPUTINFO burst = translate(*input);
  _tag_VKT_PARAM settings = translate(*param);
  // These two are set for the enhancement alone. Note the shift in names: reserved1 of this family
  // feeds reserved0 of the other.
  settings.sharpen_level = param->sharpen_level;
  settings.reserved0 = param->reserved1;
  return VKT_Enhancement(handle, &burst, output, &settings, callback, user_data);
}

// From here on the two families share their arguments, so the calls are passed straight through
// with their results.
_tag_VKT_VERSION* VTN_GetVersion(_tag_VKT_VERSION* version) { return VKT_GetVersion(version); }

int32_t VTN_Init(void* memory, int32_t memory_size, void* reserved0, void* reserved1,
                 void** handle) {
  return VKT_Init(memory, memory_size, reserved0, reserved1, handle);
}

int32_t VTN_Uninit(void** handle) { return VKT_Uninit(handle); }

int32_t VTN_Set_FusionNum(void* handle, int32_t count) { return VKT_Set_FusionNum(handle, count); }

int32_t VTN_Set_Cpu_Model(uint32_t mask) { return VKT_Set_Cpu_Model(mask); }

int32_t VTN_Reset_Cpu_Model() { return VKT_Reset_Cpu_Model(); }

int32_t VTN_BuildCLKernelBin() { return VKT_BuildCLKernelBin(); }

int32_t VTN_SetCLKernelBin(const void* binary) { return VKT_SetCLKernelBin(binary); }
