// Matrices and scratch in fastMalloc memory, and the bridge between matrices and planes.
//
// Mat::create takes from the heap, and falls back to it silently even with an allocator of ours, so
// every matrix that holds an image is made by create_matrix or create_output.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "kpr/core/alloc.h"
#include "kpr/core/check.h"
#include "kpr/core/types.h"
#include "platform/plane.h"

namespace velmora {

namespace matrix_detail {

inline constexpr Site kSite{"void ivx::Mat::create(int, int, int)", "src/Modules/core/src/matrix",
                            1};

// A matrix's block starts with its reference count, padded to keep the pixels aligned.
struct alignas(16) Header : cv::UMatData {
  using cv::UMatData::UMatData;
};

// OpenCV hands a block back to this when the last matrix lets go of it. It never allocates.
class Releaser final : public cv::MatAllocator {
 public:
  // Never destroyed: a host's static matrix may outlive our statics.
  static const Releaser* instance() {
    alignas(Releaser) static char storage[sizeof(Releaser)];
    static const Releaser* const releaser = new (storage) Releaser;
    return releaser;
  }

  cv::UMatData* allocate(int, const int*, int, void*, size_t*, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    return nullptr;
  }
  bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
  void deallocate(cv::UMatData* header) const override {
    std::destroy_at(header);
    ivx::fastFree(header);
  }
};

// fastMalloc of count * size + extra bytes; a product that overflows asks for the impossible.
inline void* allocate(uint64_t count, size_t size, size_t extra) {
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  return ivx::fastMalloc(count <= (kMax - extra) / size ? count * size + extra : kMax);
}

}  // namespace matrix_detail

// Mat::create in fastMalloc memory: a matrix that has the size and type already is kept, any other
// gets new, uninitialised pixels. False, after a report and with the matrix empty, when it cannot.
[[nodiscard]] inline bool create_matrix(cv::Mat& matrix, cv::Size size, int type) {
  using namespace matrix_detail;
  if (matrix.data && matrix.dims == 2 && matrix.size() == size && matrix.type() == type) {
    return true;
  }
  matrix.release();
  if (!check(size.width >= 0 && size.height >= 0, "rows >= 0 && cols >= 0", kSite)) return false;
  if (size.empty()) {
    matrix = cv::Mat(size, type);
    return true;
  }

  const uint64_t elements = static_cast<uint64_t>(size.width) * size.height;
  void* block = allocate(elements, CV_ELEM_SIZE(type), sizeof(Header));
  if (!block) return false;
  auto* header = new (block) Header(Releaser::instance());
  header->data = header->origdata = reinterpret_cast<uint8_t*>(header + 1);
  header->size = static_cast<size_t>(elements) * CV_ELEM_SIZE(type);
  header->refcount = 1;
  matrix = cv::Mat(size, type, header->data);
  matrix.u = header;
  return true;
}

// The same for an output argument. One that is not a plain matrix creates its own storage.
[[nodiscard]] inline bool create_output(ivx::OutArr output, cv::Size size, int type) {
  if (output.kind() == ivx::_InArr::MAT && !output.fixedSize() && !output.fixedType()) {
    return create_matrix(output.getMatRef(), size, type);
  }
  return reporting_exceptions(matrix_detail::kSite, [&] { output.create(size, type); });
}

// create_output, and then the output's pixels. Empty where there are none to write.
inline cv::Mat output_matrix(ivx::OutArr output, cv::Size size, int type) {
  if (!create_output(output, size, type) || size.empty()) return {};
  const cv::Mat matrix = output.getMat();
  // A vector presents itself as a row, even when it was created as a column.
  return matrix.rows == size.height ? matrix : matrix.reshape(0, size.height);
}

struct FastFree {
  void operator()(void* block) const { ivx::fastFree(block); }
};
template <class T>
using Scratch = std::unique_ptr<T[], FastFree>;

// Uninitialised scratch from fastMalloc; null after a report.
template <class T>
[[nodiscard]] Scratch<T> make_scratch(int64_t length) {
  static_assert(std::is_trivially_destructible_v<T>);
  return Scratch<T>(static_cast<T*>(matrix_detail::allocate(length, sizeof(T), 0)));
}

inline bool is_grey(const cv::Mat& image) { return image.type() == CV_8UC1 && image.dims <= 2; }

// A matrix's pixels as a plane of T, which is a channel's type or a whole pixel's.
template <class T>
Plane<T> plane_of(const cv::Mat& matrix) {
  if (matrix.empty()) return {};
  return {reinterpret_cast<T*>(matrix.data),
          static_cast<int>(matrix.cols * matrix.elemSize() / sizeof(T)), matrix.rows,
          static_cast<int>(matrix.step[0] / sizeof(T))};
}

// A one-channel matrix over a plane's pixels. A pitch of 0 means rows without padding.
template <class T>
cv::Mat matrix_of(Plane<T> plane) {
  using Element = std::remove_const_t<T>;
  return cv::Mat(plane.height, plane.width, cv::traits::Type<Element>::value,
                 const_cast<Element*>(plane.data), plane.pitch * sizeof(T));
}

}  // namespace velmora
