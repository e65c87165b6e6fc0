// The _nX functions: enlarging by exactly 2, 3 or 4.
#include <velmora/upscaler.h>

#include "upscale/base_interpolation.h"
#include "upscale/handles.h"
#include "upscale/learned_filters.h"
#include "upscale/resize_stripes.h"
#include "upscale/seeds.h"
#include "upscale/stripes.h"
#include "upscale/texture.h"
#include "upscale/trained_tables.h"

using namespace velmora;

namespace {

constexpr int kMinFactor = 2;
constexpr int kMaxFactor = 4;
constexpr int kWidthTolerance = 8;  // the pixels that a destination may lack of factor x the source

// What differs between the factors, from kMinFactor on.
constexpr struct {
  const int16_t* table;
  decltype(&Orvanth_2X_BaseStripe) base_stripe;
  ThreadEntry filter_thread;
} kByFactor[] = {{sr_param_data, Orvanth_2X_BaseStripe, Orvanth_2X_FilterThread},
                 {sr_param_data_3x_13, Orvanth_3X_BaseStripe, Orvanth_3X_FilterThread},
                 {sr_param_data_4x_13, Orvanth_4X_BaseStripe, Orvanth_4X_FilterThread}};

bool is_served(uint32_t format) { return is_yuv420(format) || format == VELMORA_FORMAT_GREY; }

// Runs pass(rows) for the stripes of `total` rows, whose heights are multiples of `multiple`.
template <class Pass>
int run_pass(int total, int multiple, const Pass& pass) {
  struct Job {
    const Pass& pass;
    Band rows;
    int result = kOk;

    int run() const { return pass(rows); }
  };
  return run_stripes(run_job<Job>, [&](int i) {
    return Job{pass, band_of(total, kUpscaleStripes, i, multiple)};
  });
}

// The pairs of rows start at odd rows, so each stripe reaches one row into the next.
int run_seed_pass(const UpscaleRun& run) {
  const int height = run.source.height;
  fill_plane(run.edges, 0);
  plant_seeds(run, 0);
  plant_seeds(run, height - 1);
  return run_pass(height, 2, [&](Band rows) {
    return Orvanth_nX_SeedStripe(run, rows.begin + 1, std::min(rows.end, height - 2));
  });
}

// A row sets bits in its neighbours, so the two at each seam are done before the stripes start.
int run_texture_pass(const UpscaleRun& run) {
  const int height = run.source.height;
  fill_plane(run.texture, 0);
  for (int i = 1; i < kUpscaleStripes; ++i) {
    const int seam = band_of(height, kUpscaleStripes, i, /*multiple=*/2).begin;
    Orvanth_nX_TextureStripe(run, seam - 1, seam + 1);
  }
  return run_pass(height, 2, [&](Band rows) {
    return Orvanth_nX_TextureStripe(run, rows.begin + 1, rows.end - 1);
  });
}

int enlarge_luma(const UpscaleRun& run) {
  if (const int result = run_seed_pass(run)) return result;
  if (const int result = run_texture_pass(run)) return result;

  const auto& routines = kByFactor[run.factor - kMinFactor];
  const int height = run.destination.height;
  for (const BaseStep step : {BaseStep::kHorizontal, BaseStep::kVertical}) {
    const auto pass = [&](Band rows) {
      return routines.base_stripe(run, rows.begin, rows.end, step);
    };
    if (const int result = run_pass(height, run.factor, pass)) return result;
  }
  return run_stripes(routines.filter_thread, [&](int i) {
    return FilterStripe{run, band_of(height, kUpscaleStripes, i, run.factor), i};
  });
}

}  // namespace

int32_t VOR_InitOrvanth_nX(void* memory, void** handle, int format, int src_width, int src_height,
                           int dst_width, int dst_height) {
  if (!handle) return kInvalidArgument;
  if (!is_served(format) || src_width % 2 || src_height % 2) return kUnsupported;
  if (src_width < kMinLearnedWidth || src_height <= 0 || dst_height <= 0) return kUnsupported;
  const int64_t factor = (int64_t{dst_width} + kWidthTolerance) / src_width;
  if (factor < kMinFactor || factor > kMaxFactor) return kUnsupported;

  auto record =
      create_handle<_tag_VOR_NX_HANDLE>(memory, src_width, src_height, dst_width, dst_height);
  if (!record) return kOutOfMemory;
  record->format = format;
  record->factor = static_cast<int>(factor);
  record->table = kByFactor[factor - kMinFactor].table;
  record->aligned_width = round_up(src_width, 4);
  record->edges = Buffer<uint8_t>(memory, src_height, record->aligned_width);
  if (!record->edges) return kOutOfMemory;
  record->texture = Buffer<uint8_t>(memory, src_height, texture_row_bytes(record->aligned_width));
  if (!record->texture) return kOutOfMemory;
  if (const int rows = rows_below(record->factor, src_height, dst_height); rows > 0) {
    record->rows_below = Buffer<uint8_t>(memory, rows, dst_width);
    if (!record->rows_below) return kOutOfMemory;
  }
  *handle = record.release();
  return kOk;
}

int32_t VOR_Orvanth_nX(void* handle, Image* src, Image* dst, _tag_VOR_PARAM* param) {
  if (!handle || !src || !dst || !param) return kInvalidArgument;
  const auto& record = *static_cast<_tag_VOR_NX_HANDLE*>(handle);
  if (!is_served(record.format)) return kUnsupported;
  if (!has_size(*src, record.src_width, record.src_height) ||
      !has_size(*dst, record.dst_width, record.dst_height) || !planes_match(*src, *dst)) {
    return kInvalidArgument;
  }

  if (const int result = enlarge_luma(record.luma_run(*src, *dst))) return result;
  // Stretched to a destination that cuts the luma off, the chroma would drift away from it.
  return resize_chroma(record.memory, *src, *dst, record.factor);
}

void VOR_UninitOrvanth_nX(void** handle) { release_handle<_tag_VOR_NX_HANDLE>(handle); }
