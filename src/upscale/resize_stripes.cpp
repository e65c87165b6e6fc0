/*
 * Resamples an image's luma or chroma bilinearly in parallel stripes. The two resize functions
 * build one set of tables on the calling thread, and run_resize then describes each stripe by its
 * index and its band of destination rows. The thread entries pass that record through run_job to
 * the matching stripe function. The records hold only pointers to the tables and images, which
 * must therefore outlive the run.
 */
#include "upscale/resize_stripes.h"

#include "upscale/stripes.h"

using namespace velmora;

namespace {

int run_resize(ThreadEntry entry, BilinearTables& tables, const Image& source,
               const Image& destination, int rows) {
  return run_stripes(entry, [&](int i) {
    return ResizeStripe{i, tables.get(), &source, &destination,
                        band_of(rows, kUpscaleStripes, i, /*multiple=*/2)};
  });
}

int resize_luma_stripe(const ResizeStripe& stripe) {
  const Plane<uint8_t> from = luma_of(*stripe.source), to = luma_of(*stripe.destination);
  const Band rows = stripe.rows;
  // The output pointer starts at the stripe's first row, while begin and end still count rows of
  // the whole image.
  return ImageResize_BL(from.data, from.width, from.height, from.pitch, /*channels=*/1,
                        to.row(rows.begin), to.width, to.height, rows.begin, rows.end, to.pitch,
                        stripe.index, stripe.tables);
}

int resize_chroma_stripe(const ResizeStripe& stripe) {
  resize_chroma_rows(*stripe.source, *stripe.destination, stripe.rows.begin, stripe.rows.end,
                     stripe.index, stripe.tables);
  return kOk;
}

}  // namespace

void* Orvanth_LumaResizeStripe(void* stripe) {
  return run_job<ResizeStripe, resize_luma_stripe>(stripe);
}

void* Orvanth_ChromaResizeStripe(void* stripe) {
  return run_job<ResizeStripe, resize_chroma_stripe>(stripe);
}

int velmora::resize_luma(void* memory, const Image& source, const Image& destination) {
  BilinearTables tables(memory, source.width, source.height, 1, destination.width,
                        destination.height, kUpscaleStripes);
  if (!tables) return tables.result();
  return run_resize(Orvanth_LumaResizeStripe, tables, source, destination, destination.height);
}

int velmora::resize_chroma(void* memory, const Image& source, const Image& destination,
                           std::optional<int> factor) {
  const int src_width = source.width / 2, src_height = source.height / 2;
  const int width = destination.width / 2, height = destination.height / 2;
  // Chroma is half the size each way, so a destination one pixel wide or high has none to write,
  // which counts as success.
  if (!is_yuv420(source.format) || width == 0 || height == 0) return kOk;

  BilinearTables tables(memory, src_width, src_height, Planes(source).channels(1), width, height,
                        kUpscaleStripes);
  if (!tables) return tables.result();
  // The stripes share the tables, so this adjustment has to come before any of them starts.
  if (factor) fix_bilinear_factor(tables.get(), src_width, src_height, width, height, *factor);
  return run_resize(Orvanth_ChromaResizeStripe, tables, source, destination, height);
}
