/*
 * Exercises the memory manager and the buffers built on it. chain() walks the block headers inside
 * the managed memory, so tests can compare the exact order, size and use of the blocks after an
 * allocation, resize or free. A manager spends 16 bytes besides its first payload, and each
 * further block costs an 8-byte header.
 */
#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <velmora/memory.h>

#include "platform/buffer.h"
#include "support/host.h"
#include "support/random.h"

namespace velmora::test {
namespace {

using Sizes = std::vector<int>;

// The chain's payloads as the buffer holds them; those in use are negated.
Sizes chain(void* manager) {
  Sizes sizes;
  // A header is two ints, the payload's size in bytes and a flag for use; size / 4 skips the
  // payload, and a size of -1 ends the chain.
  for (auto* header = static_cast<int32_t*>(manager); header[0] != -1;
       header += 2 + header[0] / 4) {
    sizes.push_back(header[1] ? -header[0] : header[0]);
  }
  return sizes;
}

TEST(MemoryManager, FormatsTheAlignedPartOfTheBuffer) {
  alignas(4) char bytes[32];
  EXPECT_EQ(MMemMgrCreate(nullptr, 32), nullptr);
  EXPECT_EQ(MMemMgrCreate(bytes, -32), nullptr);
  EXPECT_EQ(MMemMgrCreate(bytes, 16), nullptr);
  // Aligning bytes + 1 to 4 costs 3 bytes. Of 22 that leaves 19, or 16 in whole ints, with no room
  // for a payload; 23 leaves 20, enough for a payload of 4.
  EXPECT_EQ(MMemMgrCreate(bytes + 1, 22), nullptr);
  EXPECT_EQ(chain(MMemMgrCreate(bytes, 24)), Sizes{8});
  EXPECT_EQ(MMemMgrCreate(bytes + 1, 23), bytes + 4);
  EXPECT_EQ(GetMaxAllocMemSize(TestMemory(1 << 20).get()), 1048560);
  EXPECT_EQ(GetMaxAllocMemSize(nullptr), 2);
}

TEST(MemoryManager, SplitsOnlyWhereTheRestIsWorthABlock) {
  // The request for 1 byte takes 4. Of 44 that leaves 40, a header and 32, which is split off; of
  // 40 it leaves 36, which stays with the block.
  for (const auto& [payload, expected] : {std::pair{44, Sizes{-4, 32}}, {40, Sizes{-40}}}) {
    const TestMemory memory(payload + 16);
    void* block = MMemAlloc(memory.get(), 1);
    EXPECT_EQ(chain(memory.get()), expected);
    MMemFree(memory.get(), block);
  }
}

TEST(MemoryManager, TakesTheFirstFitAndMergesWhatIsFreed) {
  const TestMemory memory(256);
  void* const manager = memory.get();
  void* a = MMemAlloc(manager, 16);
  void* b = MMemAlloc(manager, 20);
  void* c = MMemAlloc(manager, 24);
  MMemFree(manager, a);
  EXPECT_EQ(MMemAlloc(manager, 8), a);
  MMemFree(manager, a);
  MMemFree(manager, c);
  EXPECT_EQ(chain(manager), (Sizes{16, -20, 188}));

  // Two freed blocks, an address inside a live one and the manager itself: freeing or resizing
  // them must leave the chain alone.
  for (void* not_live : {a, c, static_cast<void*>(static_cast<char*>(b) + 4), manager}) {
    MMemFree(manager, not_live);
    EXPECT_EQ(MMemRealloc(manager, not_live, 8), nullptr);
  }
  EXPECT_EQ(chain(manager), (Sizes{16, -20, 188}));
  MMemFree(manager, b);
}

TEST(MemoryManager, ResizesInPlaceWhereItCanAndKeepsTheContents) {
  // Shrinking 100 to 56 splits off the 44 bytes, but shrinking to 60 would free only 40 and leaves
  // the block at 100. Growing 16 to 40 joins a free neighbour of 24, while one of 20 makes the
  // block move, though the two payloads and the header between them come to 44. A resize to 400,
  // which does not fit, or to 0 leaves the block in use.
  const struct {
    int size, free_after, new_size;
    Sizes expected;
  } cases[] = {
      {100, 4, 60, {-100, 4, -4, 200}}, {100, 4, 56, {-56, 48, -4, 200}},
      {16, 24, 40, {-48, -4, 200}},     {16, 56, 40, {-40, 32, -4, 200}},
      {16, 20, 40, {44, -4, -40, 152}}, {16, 20, 400, {-16, 20, -4, 200}},
      {16, 20, 0, {-16, 20, -4, 200}},
  };
  for (const auto& c : cases) {
    // 244 is four headers, the fence's 4, the final 200 and 8 for the end of the chain.
    const TestMemory memory(c.size + c.free_after + 244);
    void* block = MMemSet(MMemAlloc(memory.get(), c.size), 7, c.size);
    void* gap = MMemAlloc(memory.get(), c.free_after);
    void* fence = MMemAlloc(memory.get(), 4);
    MMemFree(memory.get(), gap);

    if (void* resized = MMemRealloc(memory.get(), block, c.new_size)) block = resized;
    EXPECT_EQ(chain(memory.get()), c.expected) << c.size << " to " << c.new_size;
    EXPECT_EQ(MMemCmp(block, std::vector<char>(16, 7).data(), 16), 0);
    MMemFree(memory.get(), block);
    MMemFree(memory.get(), fence);
  }
}

TEST(MemoryManager, RefusesSizesThatAreNegativeOrOverflow) {
  const TestMemory memory(256);
  // Rounding up to a multiple of 4 already overflows at INT_MAX - 2.
  for (const int size : {-1, -8, INT_MIN, INT_MAX, INT_MAX - 2}) {
    EXPECT_EQ(MMemAlloc(memory.get(), size), nullptr);
    EXPECT_EQ(MMemRealloc(memory.get(), nullptr, size), nullptr);
    EXPECT_EQ(MMemAlloc_Opt(memory.get(), nullptr, size), nullptr);
  }
  EXPECT_EQ(MMemAlloc(nullptr, -1), nullptr);
  EXPECT_EQ(MMemAlloc(memory.get(), 0), nullptr);
}

TEST(MemoryManager, PreferredBlocksGoBackToWhoeverServedThem) {
  const TestMemory small(64), large(256);
  // Each block takes 8 bytes more than asked. The first 48 fill the small manager, so the second
  // block comes from the large one.
  void* first = MMemAlloc_Opt(small.get(), large.get(), 40);
  void* second = MMemAlloc_Opt(small.get(), large.get(), 40);
  void* third = MMemAlloc_Opt(small.get(), nullptr, 40);
  MMemFree_Opt(large.get(), nullptr, first);
  EXPECT_EQ(chain(small.get()), Sizes{-48});
  EXPECT_EQ(chain(large.get()), (Sizes{-48, 184}));
  MMemFree_Opt(small.get(), large.get(), first);
  MMemFree_Opt(small.get(), large.get(), second);
  MMemFree_Opt(small.get(), nullptr, third);
}

TEST(MemoryManager, MovesBytesThatOverlap) {
  char text[] = "abcdef";
  EXPECT_EQ(MMemMove(text + 1, text, 4), text + 1);
  EXPECT_STREQ(text, "aabcdf");
}

TEST(MemoryManager, EightThreadsLeaveItWhole) {
  const TestMemory memory(1 << 16);
  // Declared after the memory, so the threads are joined before it goes.
  std::vector<std::jthread> threads;
  for (char id = 0; id < 8; ++id) {
    threads.emplace_back([&, id] {
      Random random(id);
      for (int round = 0; round < 2000; ++round) {
        const int size = random.between(1, 900);
        void* block = MMemSet(MMemAlloc(memory.get(), size), id, size);
        auto* grown = static_cast<char*>(MMemRealloc(memory.get(), block, size + 100));
        ASSERT_EQ(std::count(grown, grown + size, id), size);
        MMemFree(memory.get(), grown);
      }
    });
  }
}

TEST(Buffer, AlignsChecksItsSizeAndFrees) {
  const TestMemory memory(1024);
  const Buffer<char> misaligner(memory.get(), 4);
  Buffer<double> numbers(memory.get(), 3, 5);
  ASSERT_TRUE(numbers);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % alignof(double), 0u);
  EXPECT_EQ(numbers.row(2), numbers.data() + 10);
  numbers.fill(1.0);

  numbers = Buffer<double>(memory.get(), 0);
  EXPECT_TRUE(numbers);
  EXPECT_FALSE(Buffer<char>(memory.get(), 2000));
  // -2 * -2 is 4, and 2^32 * 2^32 wraps to 0 in 64 bits, so the factors must be checked before
  // they are multiplied.
  EXPECT_FALSE(Buffer<char>(nullptr, -2, -2));
  EXPECT_FALSE(Buffer<int32_t>(nullptr, 1 << 30));
  EXPECT_FALSE(Buffer<char>(nullptr, int64_t{1} << 32, int64_t{1} << 32));
}

TEST(Buffer, ArraysThatKeepTheirBlockAreAlignedAndFreeThemselves) {
  const TestMemory memory(1024);
  std::vector<double*> arrays;
  for (int length = 0; length < 6; ++length) {
    double* array = arrays.emplace_back(allocate_array<double>(memory.get(), length));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % alignof(double), 0u);
    std::fill_n(array, length, length);
  }
  for (int length = 0; length < 6; ++length) {
    EXPECT_EQ(std::count(arrays[length], arrays[length] + length, length), length);
    free_array(memory.get(), arrays[length]);
  }
  free_array(memory.get(), nullptr);
  EXPECT_EQ(allocate_array<double>(memory.get(), 200), nullptr);
  EXPECT_EQ(allocate_array<double>(nullptr, -1), nullptr);
  EXPECT_EQ(allocate_array<int32_t>(nullptr, 1 << 30), nullptr);
}

}  // namespace
}  // namespace velmora::test
