// Runs any sequence of requests on a manager. Each live block holds a byte of its own, so blocks
// that overlap each other or the chain show.
#include <algorithm>
#include <cstring>
#include <vector>

#include <velmora/memory.h>

#include "choices.h"

namespace velmora::test {
namespace {

// Caps both the buffer and the larger requests, so one request can take most of the buffer or
// exceed it.
constexpr int kMaxBufferSize = 8192;

class Client {
 public:
  Client(Choices& choices, void* manager) : choices_(choices), manager_(manager) {}

  void step() {
    const int size =
        choices_.one_in(2) ? choices_.magnitude(kMaxBufferSize) : choices_.usually_between(0, 64);
    // take_any() and misuse() need a live block, so an empty list leads to a plain allocation.
    switch (blocks_.empty() ? 0 : choices_.between(0, 5)) {
      case 0: return allocate(size);
      case 1: return allocate_owned(size);
      case 2: return release(take_any());
      case 3: return resize(take_any(), size);
      case 4: return misuse(size);
      default: return allocate(GetMaxAllocMemSize(manager_) + choices_.between(0, 1));
    }
  }

  void release_all() {
    while (!blocks_.empty()) release(take_any());
  }

 private:
  struct Block {
    uint8_t* data;
    int size;
    bool owned;  // by MMemAlloc_Opt
    uint8_t mark = 0;
  };

  void keep(Block block) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 4, 0u);
    block.mark = ++last_mark_;
    // Filling the whole block would overwrite the mark of a block it overlaps, and take_any()
    // finds that when it counts.
    MMemSet(block.data, block.mark, block.size);
    blocks_.push_back(block);
  }

  Block take_any() {
    // The block leaves the list here, so a caller that does not free it has to put it back.
    std::swap(blocks_[choices_.between(0, blocks_.size() - 1)], blocks_.back());
    const Block block = blocks_.back();
    blocks_.pop_back();
    EXPECT_EQ(std::count(block.data, block.data + block.size, block.mark), block.size);
    return block;
  }

  void allocate(int size) {
    // Read before the allocation, which can lower the maximum. The manager may neither refuse what
    // it reported nor serve more.
    const bool fits = size > 0 && size <= GetMaxAllocMemSize(manager_);
    auto* data = static_cast<uint8_t*>(MMemAlloc(manager_, size));
    EXPECT_EQ(data != nullptr, fits);
    if (data) keep({data, size, false});
  }

  // What does not fit falls back to the heap, which has no room for the largest sizes either.
  void allocate_owned(int size) {
    // Null stands for the heap. Above 8192 bytes the manager is named twice, so the heap never
    // sees a huge request.
    void* fallback = size <= kMaxBufferSize ? nullptr : manager_;
    auto* data = static_cast<uint8_t*>(MMemAlloc_Opt(manager_, fallback, size));
    if (data) keep({data, size, true});
  }

  void release(const Block& block) {
    // The block may come from the manager or the heap, and naming both covers either.
    if (block.owned) return MMemFree_Opt(manager_, nullptr, block.data);
    MMemFree(manager_, block.data);
    // The second free hits a pointer that is no longer live and must change nothing.
    if (choices_.one_in(8)) MMemFree(manager_, block.data);
  }

  void resize(const Block& block, int size) {
    if (block.owned) return blocks_.push_back(block);
    // Shrinking must succeed even in a full manager. With a block of 100 and a maximum of 40, a
    // size of 80 must work, while 120 may work by growing in place, so only a refusal is checked.
    const bool fits = size > 0 && size <= std::max(block.size, GetMaxAllocMemSize(manager_));
    auto* data = static_cast<uint8_t*>(MMemRealloc(manager_, block.data, size));
    if (!data) {
      EXPECT_FALSE(fits);
      // A refused resize leaves the block live with its old contents, so it returns with its old
      // mark.
      return blocks_.push_back(block);
    }
    const int kept = std::min(size, block.size);
    EXPECT_EQ(std::count(data, data + kept, block.mark), kept);
    keep({data, size, false});
  }

  // A pointer into a block is no block.
  void misuse(int size) {
    const Block& block = blocks_.back();
    if (block.size < 2) return;
    // The offset starts at 1, so this is never the block's own address.
    uint8_t* inside = block.data + choices_.between(1, block.size - 1);
    MMemFree(manager_, inside);
    EXPECT_EQ(MMemRealloc(manager_, inside, size), nullptr);
  }

  Choices& choices_;
  void* manager_;
  std::vector<Block> blocks_;
  uint8_t last_mark_ = 0;
};

}  // namespace

void fuzz(Choices& choices) {
  const int misalignment = choices.between(0, 3);
  const int size = choices.magnitude(kMaxBufferSize);
  std::vector<uint8_t> buffer(misalignment + size, choices.one_of<uint8_t>({0, 1, 0xFF}));
  void* manager = MMemMgrCreate(buffer.data() + misalignment, size);
  if (!manager) {
    // Aligning the start costs up to 3 bytes, so 24 leaves at least 21, more than the 16 that are
    // too few.
    ASSERT_LT(size, 24);
    return;
  }

  const int capacity = GetMaxAllocMemSize(manager);
  Client client(choices, manager);
  while (choices.remaining_bytes() > 0) client.step();
  client.release_all();
  // With every block freed, the free space must have merged back into one piece as large as at the
  // start.
  ASSERT_EQ(GetMaxAllocMemSize(manager), capacity);
  MMemMgrDestroy(manager);
}

}  // namespace velmora::test
