/*
 * Checks fastMalloc against hooks that hand out chosen addresses, and matrices against a host
 * buffer of fixed size, with Reports collecting the errors raised. The memory manager outlasts a
 * call, so the first test clears its hooks before it goes on.
 */
#include "kpr/core/alloc.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "kpr/core/matrix.h"
#include "support/host.h"

namespace velmora::test {
namespace {

TEST(FastMalloc, AlignsWithinTwentyBytesWhereverTheHookPutsIt) {
  // Static, so that the lambdas can use it without a capture and still convert to function
  // pointers.
  static struct {
    alignas(16) char bytes[64];
    size_t asked;
    void* freed;
  } arena;
  const ivx::AllocFunc alloc = [](void* start, size_t size) { return arena.asked = size, start; };
  const ivx::FreeFunc release = [](void*, void* block) { return arena.freed = block, 0; };
  for (char* start = arena.bytes; start < arena.bytes + 16; ++start) {
    ivx::setMemoryManager(alloc, release, start);
    auto* block = static_cast<char*>(ivx::fastMalloc(5));
    EXPECT_EQ(arena.asked, 25u);
    // Four bytes have to fit before the block: from offset 12 it can start at 16, from 13 not
    // until 32.
    EXPECT_EQ(block - arena.bytes, start - arena.bytes <= 12 ? 16 : 32);
    ivx::fastFree(block);
    EXPECT_EQ(arena.freed, start);
  }
  ivx::setMemoryManager(nullptr, nullptr, nullptr);

  Reports reports;
  ivx::setMemoryManager(alloc, nullptr, nullptr);
  EXPECT_EQ(reports.take_one().code, -971);
  ivx::fastFree(ivx::fastMalloc(0));
  EXPECT_EQ(arena.asked, 25u);
  // With the 20 extra bytes this size would wrap round to 15.
  EXPECT_EQ(ivx::fastMalloc(SIZE_MAX - 4), nullptr);
  EXPECT_EQ(reports.take_one().code, -997);
}

TEST(Matrix, LivesInTheHostsBufferAndNeverFallsBackToTheHeap) {
  Reports reports;
  {
    // These 65536 bytes hold one matrix of 40000, but not another of 40200 beside it.
    const TestHandle handle(1 << 16);
    cv::Mat matrix;
    ASSERT_TRUE(create_output(matrix, {200, 200}, CV_8UC1));
    EXPECT_TRUE(handle.holds(matrix.data));

    const cv::Mat view = matrix.rowRange(1, 2);
    EXPECT_TRUE(create_matrix(matrix, {200, 200}, CV_8UC1));
    EXPECT_EQ(matrix.ptr(1), view.data);

    // The view keeps the first block alive, so there is no room for a second.
    EXPECT_FALSE(create_matrix(matrix, {200, 201}, CV_8UC1));
    EXPECT_TRUE(matrix.empty());
    EXPECT_EQ(reports.take_one().code, -997);
    EXPECT_FALSE(make_scratch<int32_t>(25000));
    EXPECT_EQ(reports.take_one().text, "Failed to allocate 100000 bytes");
  }
  cv::Mat on_heap;
  EXPECT_TRUE(create_matrix(on_heap, {400, 400}, CV_8UC1));
  // The byte count exceeds 64 bits, and has to end in false, not in an exception.
  EXPECT_FALSE(create_matrix(on_heap, {INT_MAX, INT_MAX}, CV_64FC4));
}

}  // namespace
}  // namespace velmora::test
