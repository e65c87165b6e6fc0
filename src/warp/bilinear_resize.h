// Bilinear resizing of 8-bit planes, a band of rows at a time. The top-left corners are aligned:
// along an axis, destination pixel i shows source position i * source size / destination size.
#pragma once

#include <cstdint>

#include <velmora/memory.h>

#include "platform/image.h"

// The tables of one pair of sizes, in one block: the first column that shows only the last source
// column, an entry (see table_entry.h) for each column, one for each row, and the pairs of buffers
// that hold interpolated lines.
struct _tag_BLPARAM {
  int32_t* buffer;
};

// Frees the old tables, if any, and builds new ones with `lines` pairs of line buffers. The caller
// frees them with MMemFree. Returns 2 for a negative count or an empty source with pixels to fill,
// 3 for a source side above 65536, and 4 without memory; the buffer is null then.
VELMORA_API int ImageResize_AllocMem_BL(void* memory, int src_width, int src_height, int channels,
                                        int dst_width, int dst_height, int lines, _tag_BLPARAM* bl);

// Writes the destination rows row0 .. row1 - 1, the first of them at `dst`; `src` is the whole
// source. Calls that run at the same time need different `line` indices. Equal sizes are copied,
// without tables. Otherwise it returns 2 without tables, and 3 unless `channels` is 1 or 2.
VELMORA_API int ImageResize_BL(const uint8_t* src, int src_width, int src_height, int src_step,
                               int channels, uint8_t* dst, int dst_width, int dst_height, int row0,
                               int row1, int dst_step, int line, _tag_BLPARAM* bl);

// Resizes the chroma of a 4:2:0 image; for any other format it does nothing. Returns the result of
// building the tables.
VELMORA_API int ImageResize_UV_BL(void* memory, __tag_NOPX_OFFSCREEN* src,
                                  __tag_NOPX_OFFSCREEN* dst);

namespace velmora {

// Tables of ImageResize_AllocMem_BL, freed on every path. Where they test false, result() says why.
class [[nodiscard]] BilinearTables {
 public:
  BilinearTables(void* memory, int src_width, int src_height, int channels, int dst_width,
                 int dst_height, int lines)
      : memory_(memory),
        result_(ImageResize_AllocMem_BL(memory, src_width, src_height, channels, dst_width,
                                        dst_height, lines, &tables_)) {}
  BilinearTables(const BilinearTables&) = delete;
  BilinearTables& operator=(const BilinearTables&) = delete;
  ~BilinearTables() { MMemFree(memory_, tables_.buffer); }

  explicit operator bool() const { return result_ == VELMORA_OK; }
  int result() const { return result_; }

  _tag_BLPARAM* get() { return &tables_; }

 private:
  void* memory_;
  _tag_BLPARAM tables_{};
  int result_;
};

// Makes tables enlarge by exactly `factor`: what does not fit the destination is cut off, and what
// the source does not reach repeats its last column or row.
void fix_bilinear_factor(_tag_BLPARAM* bl, int src_width, int src_height, int dst_width,
                         int dst_height, int factor);

// ImageResize_BL on the chroma rows row0 .. row1 - 1 of a 4:2:0 image; nothing for other formats.
void resize_chroma_rows(const Image& src, const Image& dst, int row0, int row1, int line,
                        _tag_BLPARAM* bl);

}  // namespace velmora
