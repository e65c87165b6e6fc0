// A handle's life and settings: the VKT family but for the enhancement itself.
#include "driver/handle.h"

#include <algorithm>

#include <velmora/enhancement.h>
#include <velmora/memory.h>

#include "align/preprocess.h"
#include "kpr/core/alloc.h"
#include "platform/cpu.h"
#include "platform/record.h"
#include "platform/result.h"

using namespace velmora;

static_assert(sizeof(_tag_VKT_PARAM) == 40);
static_assert(sizeof(void*) != 4 || (sizeof(Image) == 44 && sizeof(_tag_VKT_VERSION) == 28 &&
                                     sizeof(_tag_VKT_INPUTINFO) == 52));

namespace {

constexpr int kMinWorkers = 4;
constexpr int kMinFusionCount = 4;

// MMemAlloc and MMemFree in the shape of the vision library's hook.
void* hook_alloc(void* memory, size_t size) {
  return size <= kMaxBlockSize ? MMemAlloc(memory, static_cast<int32_t>(size)) : nullptr;
}

int hook_free(void* memory, void* block) {
  MMemFree(memory, block);
  return kOk;
}

}  // namespace

int32_t VKT_GetDefaultParam(_tag_VKT_PARAM* param) {
  if (!param) return kInvalidArgument;
  *param = {.reference_index = -10,
            .strength_level = 4,
            .sharpen_level = 8,
            .reserved0 = 0,
            .crop = {},
            .reserved1 = 0.125f,
            .iso = 400.0f};
  return kOk;
}

int32_t VKT_Init(void* memory, int32_t memory_size, void* /*reserved0*/, void* /*reserved1*/,
                 void** handle) {
  if (!handle) return kInvalidArgument;
  void* manager = MMemMgrCreate(memory, memory_size);
  OwnedRecord<Context> context = create_record<Context>(manager);
  if (!context) return kOutOfMemory;

  context->worker_count = std::max(vktGetCPUCoreNum(), kMinWorkers);
  if (manager) ivx::setMemoryManager(hook_alloc, hook_free, manager);
  *handle = context.release();
  return kOk;
}

int32_t VKT_Uninit(void** handle) {
  if (!handle || !*handle) return kOk;
  Context* context = context_of(*handle);
  if (!context) return kInvalidArgument;

  // A preprocess worker that no call has joined would go on to write into freed memory.
  vktWait_VKT_PreProcess(context, kMaxFrames);

  void* const manager = context->memory;
  // The host's buffer outlives the handle, and a stale copy of that must not pass for a live one.
  *static_cast<volatile int32_t*>(*handle) = 0;
  DestroyRecord{}(context);
  if (manager) {
    ivx::setMemoryManager(nullptr, nullptr, nullptr);
    MMemMgrDestroy(manager);
  }
  *handle = nullptr;
  return kOk;
}

int32_t VKT_Set_FusionNum(void* handle, int32_t count) {
  if (!handle) return kInvalidArgument;
  static_cast<Context*>(handle)->fusion_count = std::clamp(count, kMinFusionCount, kMaxFrames);
  return kOk;
}

int32_t VKT_Preprocess(void* handle, _tag_VKT_INPUTINFO* input, int32_t /*reserved*/,
                       _tag_VKT_PARAM* /*param*/) {
  return handle && input ? kOk : kInvalidArgument;
}

int32_t VKT_BuildCLKernelBin() { return kOk; }

int32_t VKT_SetCLKernelBin(const void* binary) { return binary ? kOk : kInvalidArgument; }

int32_t VKT_Set_Cpu_Model(uint32_t mask) {
  Set_Cpu_Model(mask);
  return kOk;
}

int32_t VKT_Reset_Cpu_Model() {
  Reset_Cpu_Model();
  return kOk;
}
