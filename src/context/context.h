// The record behind a handle: its settings, and the state of the one call that runs on it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <velmora/enhancement.h>

#include "kpr/core/types.h"
#include "platform/buffer.h"
#include "platform/image.h"
#include "platform/thread.h"

struct _tag_VTENVALE;

namespace velmora {

using Context = _tag_VTENVALE;

inline constexpr int32_t kContextMagic = 1096;
inline constexpr int kMaxFrames = VKT_MAX_FRAMES;

template <class T>
using PerFrame = std::array<T, kMaxFrames>;

inline constexpr int kMaxStrengthLevel = 10;
inline constexpr int kMaxMildStrengthLevel = 6;  // above it, the sharpeners hold back

// The values of Context::noise_mode.
inline constexpr int kHighNoiseUnscaled = 0;  // ISO 800 and above, no crop, the frames' own size
inline constexpr int kHighNoiseScaled = 1;    // ISO 800 and above otherwise
inline constexpr int kLowNoise = 2;

// How far the alignment found a frame to have moved, as it tells the fusion.
inline constexpr int kSmallShift = 1;
inline constexpr int kLargeShift = 2;  // above 30 pixels
inline constexpr int kHugeShift = 3;   // above 200

// One band of the pyramid denoise. Every worker reads all four slots while the others write theirs.
struct DenoiseSlot {
  std::atomic<int> stripes_done = 0;
  std::atomic<int> result = 0;
};

// What a preprocess worker is given, and where it leaves its result.
struct PreprocessArguments {
  Context* context;
  Image* frame;
  int result;
  int frame_index;
};

}  // namespace velmora

struct _tag_VTENVALE {
  int32_t magic = velmora::kContextMagic;

  // The handle's settings.
  void* block = nullptr;             // holds this record, which is aligned inside it
  void* memory = nullptr;            // the manager over the host's buffer; null is the heap
  void* secondary_memory = nullptr;  // preferred by the ghost detection; nothing sets it
  int worker_count = 0;
  int fusion_count = -1;  // the most frames that are fused; 0 or less means the default

  // The running call's geometry.
  uint32_t format = 0;
  int frame_width = 0;
  int frame_height = 0;
  int frame_count = 0;  // before the selection
  int output_area = 0;
  int crop_area = 0;  // the frame's without a crop
  bool crop_active = false;
  bool normal_size_output = false;
  bool big_zoom = false;  // the ghost detection works on the frames' centre only

  // Its settings.
  int noise_mode = 0;
  int detection_scale = 0;  // key points are found at 1:1 or 4:1
  int flow_scale = 0;       // and tracked at 1:1 or 4:1
  int fusion_level_count = 0;
  int strength_level = 0;
  std::array<float, 9> strengths{};
  int sharpen_level = 0;
  bool pre_sharpen_on = false;
  int pre_sharpen_amount = 0;
  std::array<int, 3> after_sharpen{};  // amount, radius, sigma
  bool normal_size_sharpening = false;

  // What one stage leaves for the next.
  velmora::PerFrame<bool> usable{};
  velmora::PerFrame<int> sharpness{};
  velmora::PerFrame<int> kept_frame_map{};  // kept position to burst index, when preprocessing
  velmora::PerFrame<std::vector<ivx::Mat>> pyramids;
  std::atomic<bool> cancelled = false;

  // The host's descriptors, while those of a packed burst describe its two-plane form.
  bool converted = false;
  velmora::PerFrame<velmora::Buffer<velmora::Image>> input_backups;
  velmora::Buffer<velmora::Image> output_backup;

  std::array<velmora::DenoiseSlot, 4> denoise_slots;

  // Preparing frames while the burst still arrives. Nothing in the library turns it on.
  bool preprocess_on = false;
  velmora::PerFrame<velmora::Thread> preprocess_threads{};
  velmora::PerFrame<velmora::Buffer<velmora::PreprocessArguments>> preprocess_arguments;
};
