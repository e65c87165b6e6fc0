// Working memory from a manager, freed on every path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include <velmora/memory.h>

#include "platform/plane.h"

namespace velmora {

// What a manager's blocks are aligned to, and the most that one can hold.
inline constexpr int kBlockAlignment = 4;
inline constexpr int64_t kMaxBlockSize = std::numeric_limits<int32_t>::max();

// The bytes that a block needs beyond its contents, for them to be aligned for T.
template <class T>
inline constexpr int kAlignmentSlack = std::max<int>(alignof(T), kBlockAlignment) - kBlockAlignment;

// The first address in the block that is aligned for T.
template <class T>
T* align_for(void* block) {
  const uintptr_t gap = -reinterpret_cast<uintptr_t>(block) % alignof(T);
  return reinterpret_cast<T*>(static_cast<char*>(block) + gap);
}

// An uninitialised array of T, optionally cut into rows. It tests false when the memory could not
// be had, or when the size is negative or more than a manager can serve.
template <class T>
class [[nodiscard]] Buffer {
  static_assert(std::is_trivially_destructible_v<T>);

 public:
  Buffer() = default;
  Buffer(void* memory, int64_t length) : Buffer(memory, 1, length) {}
  Buffer(void* memory, int64_t rows, int64_t row_length) {
    constexpr int64_t kMaxLength = (kMaxBlockSize - kAlignmentSlack<T>) / sizeof(T);
    if (rows < 0 || rows > kMaxLength || row_length < 0 || row_length > kMaxLength) return;
    if (rows * row_length > kMaxLength) return;
    rows_ = static_cast<int>(rows);
    row_length_ = static_cast<int>(row_length);
    // A manager refuses 0 bytes, but an empty array is no failure.
    const int bytes = std::max<int>(size() * sizeof(T) + kAlignmentSlack<T>, 1);
    block_ = Block(MMemAlloc(memory, bytes), Release{memory});
  }

  explicit operator bool() const { return block_ != nullptr; }

  T* data() const { return align_for<T>(block_.get()); }
  int size() const { return rows_ * row_length_; }
  T& operator[](int index) const { return data()[index]; }
  T* row(int index) const { return plane().row(index); }
  Plane<T> plane() const { return {data(), row_length_, rows_, row_length_}; }

  void fill(const T& value) const { std::fill_n(data(), size(), value); }

  // Hands the array, or null if there is none, to a caller who frees it with MMemFree.
  [[nodiscard]] T* release() {
    static_assert(kAlignmentSlack<T> == 0);
    return static_cast<T*>(block_.release());
  }

 private:
  struct Release {
    void* memory;
    void operator()(void* block) const { MMemFree(memory, block); }
  };
  using Block = std::unique_ptr<void, Release>;

  Block block_;
  int rows_ = 0;
  int row_length_ = 0;
};

// An array of `length` T that may not start its block, and so keeps the block's address just before
// it, where free_array finds it. Null when the memory cannot be had.
template <class T>
[[nodiscard]] T* allocate_array(void* memory, int64_t length) {
  static_assert(std::is_trivially_destructible_v<T>);
  constexpr int kHead = sizeof(void*);
  if (length < 0 || length > kMaxBlockSize / static_cast<int64_t>(sizeof(T))) return nullptr;
  Buffer<char> block(memory, kHead + kAlignmentSlack<T> + length * sizeof(T));
  if (!block) return nullptr;
  T* array = align_for<T>(block.data() + kHead);
  void* start = block.release();
  std::memcpy(reinterpret_cast<char*>(array) - kHead, &start, kHead);
  return array;
}

// Frees an array of allocate_array, or nothing for null.
inline void free_array(void* memory, const void* array) {
  if (!array) return;
  void* start;
  std::memcpy(&start, static_cast<const char*>(array) - sizeof start, sizeof start);
  MMemFree(memory, start);
}

}  // namespace velmora
