// The memory manager: a chain of blocks laid end to end in the host's buffer, served first-fit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <velmora/memory.h>

#include "platform/buffer.h"
#include "platform/result.h"

using namespace velmora;

namespace {

constexpr int32_t kEndOfChain = -1;
constexpr int32_t kHeaderSize = 8;

// The smallest rests that are worth a block of their own.
constexpr int32_t kMinRest = 32;
constexpr int32_t kMinRestAfterShrink = 36;

// Stands directly before its payload. The chain stores no links: the next header is found by
// adding the size, so a wrong size loses every block after it. The closing header has no next.
struct MMemBlockHeader {
  int32_t size;  // of the payload that follows; kEndOfChain in the header that closes the chain
  int32_t in_use;

  bool is_end() const { return size == kEndOfChain; }
  bool is_free() const { return !is_end() && !in_use; }
  char* payload() { return reinterpret_cast<char*>(this) + kHeaderSize; }
  MMemBlockHeader* next() { return reinterpret_cast<MMemBlockHeader*>(payload() + size); }

  // One step is enough, because freeing and splitting leave no two free blocks side by side. The
  // closing header never counts as free, so it is not absorbed.
  void absorb_next_if_free() {
    if (next()->is_free()) size += kHeaderSize + next()->size;
  }

  // Keeps `kept` bytes and frees the rest, unless that would have fewer than `min_rest`.
  void split(int32_t kept, int32_t min_rest) {
    // Keeping 64 of 128 bytes leaves 128 - 64 - 8 = 56 for a new free block. Keeping 96 would
    // leave 24, below a minimum of 32, so the block stays whole.
    const int32_t rest = size - kept - kHeaderSize;
    if (rest < min_rest) return;
    // Must come before the new header is written, since next() finds its place from the size.
    size = kept;
    *next() = {rest, 0};
    // Matters when a block in use shrinks: the rest may then border on a free block.
    next()->absorb_next_if_free();
  }
};
static_assert(sizeof(MMemBlockHeader) == kHeaderSize);

// The buffer has no room for a lock, so all managers share this one. Chains are a few dozen blocks
// long, and it is held only to walk one.
std::mutex chain_mutex;

MMemBlockHeader* first_block(void* manager) { return static_cast<MMemBlockHeader*>(manager); }

// The payload that a request takes, or 0 for one that cannot be served.
int32_t payload_size(int32_t size) {
  constexpr int32_t kMask = kBlockAlignment - 1;
  // The upper bound keeps the rounding from passing kMaxBlockSize.
  return size > 0 && size <= kMaxBlockSize - kMask ? (size + kMask) & ~kMask : 0;
}

// Both are null when nothing was found; previous is also null for the first block of the chain.
struct LiveBlock {
  MMemBlockHeader* header = nullptr;
  MMemBlockHeader* previous = nullptr;
};

// Compares addresses along the chain and reads nothing through the payload pointer, so a foreign
// pointer just finds no match. The caller holds chain_mutex.
LiveBlock find_live_block(void* manager, const void* payload) {
  MMemBlockHeader* previous = nullptr;
  for (auto* block = first_block(manager); !block->is_end(); block = block->next()) {
    if (block->payload() == payload && block->in_use) return {block, previous};
    previous = block;
  }
  return {};
}

bool resize_in_place(MMemBlockHeader& block, int32_t size) {
  if (block.size >= size) {
    block.split(size, kMinRestAfterShrink);
    return true;
  }
  // Merging gains the next payload and its header too, so the block is surely large enough after
  // this test.
  if (!block.next()->is_free() || block.size + block.next()->size < size) return false;
  block.absorb_next_if_free();
  block.split(size, kMinRest);
  return true;
}

// The manager that served a block of MMemAlloc_Opt stands before it, in 64 bits on every platform.
using Owner = int64_t;
constexpr int32_t kOwnerSize = sizeof(Owner);

// A null manager, which stands for the C heap, becomes 0.
Owner owner_for(void* manager) { return reinterpret_cast<intptr_t>(manager); }

void* allocate_owned(void* manager, int32_t size) {
  auto* block = static_cast<char*>(MMemAlloc(manager, size + kOwnerSize));
  if (!block) return nullptr;
  const Owner owner = owner_for(manager);
  std::memcpy(block, &owner, kOwnerSize);
  return block + kOwnerSize;
}

}  // namespace

void* MMemMgrCreate(void* buffer, int32_t size) {
  if (!buffer || size <= 0) return nullptr;
  auto* first = align_for<MMemBlockHeader>(buffer);
  const auto gap = reinterpret_cast<char*>(first) - static_cast<char*>(buffer);
  // A gap larger than the buffer makes this negative, and the next test turns it down.
  const auto usable = static_cast<int32_t>(size - gap) & ~(kBlockAlignment - 1);
  // One header opens the chain and one closes it: 1024 usable bytes give a first payload of 1008.
  if (usable <= 2 * kHeaderSize) return nullptr;
  *first = {usable - 2 * kHeaderSize, 0};
  *first->next() = {kEndOfChain, 0};
  // The handle is the first header itself, which may lie beyond the start of the buffer.
  return first;
}

// Nothing to release: the chain lives wholly in the host's buffer.
void MMemMgrDestroy(void* /*manager*/) {}

void* MMemAlloc(void* manager, int32_t size) {
  if (size < 0) return nullptr;
  // A size of 0 gets null from a manager, but is passed on to malloc without one.
  return manager ? MMemAllocStatic(manager, size) : std::malloc(size);
}

void MMemFree(void* manager, void* block) {
  if (manager) {
    MMemFreeStatic(manager, block);
  } else {
    std::free(block);
  }
}

void* MMemRealloc(void* manager, void* block, int32_t size) {
  if (size < 0) return nullptr;
  return manager ? MMemReallocStatic(manager, block, size) : std::realloc(block, size);
}

void* MMemAllocStatic(void* manager, int32_t size) {
  const int32_t wanted = payload_size(size);
  if (!manager || wanted == 0) return nullptr;

  const std::lock_guard lock(chain_mutex);
  for (auto* block = first_block(manager); !block->is_end(); block = block->next()) {
    if (block->in_use || block->size < wanted) continue;
    block->split(wanted, kMinRest);
    block->in_use = 1;
    return block->payload();
  }
  return nullptr;
}

void MMemFreeStatic(void* manager, void* block) {
  if (!manager || !block) return;

  const std::lock_guard lock(chain_mutex);
  const auto [header, previous] = find_live_block(manager, block);
  // A pointer that matches no block in use is ignored.
  if (!header) return;
  header->in_use = 0;
  header->absorb_next_if_free();
  // Comes after the block has absorbed its successor, so that the previous one takes in both: free
  // 32, freed 64 and free 40 become 64 + 8 + 40 = 112, then 32 + 8 + 112 = 152.
  if (previous && previous->is_free()) previous->absorb_next_if_free();
}

// Tries to resize in place and moves the block only when that fails. On null, the old block stays
// allocated with its contents, also for a size of 0.
void* MMemReallocStatic(void* manager, void* block, int32_t size) {
  const int32_t wanted = payload_size(size);
  if (!manager || wanted == 0) return nullptr;
  if (!block) return MMemAllocStatic(manager, size);

  std::unique_lock lock(chain_mutex);
  MMemBlockHeader* header = find_live_block(manager, block).header;
  if (!header) return nullptr;
  if (resize_in_place(*header, wanted)) return block;
  const int32_t old_size = header->size;
  // The calls below lock the same mutex, which is not recursive. The old block stays marked in use
  // meanwhile, so no other request can be given it.
  lock.unlock();

  void* moved = MMemAllocStatic(manager, wanted);
  if (!moved) return nullptr;
  // Only growth gets here, since shrinking succeeds in place, so the old size fits into the new
  // block.
  MMemCpy(moved, block, old_size);
  MMemFreeStatic(manager, block);
  return moved;
}

int32_t GetMaxAllocMemSize(void* manager) {
  if (!manager) return kInvalidArgument;

  const std::lock_guard lock(chain_mutex);
  int32_t largest = 0;
  for (auto* block = first_block(manager); !block->is_end(); block = block->next()) {
    // A request needs a single block, so free payloads of 96 and 64 give 96, not their sum.
    if (block->is_free()) largest = std::max(largest, block->size);
  }
  return largest;
}

void* MMemAlloc_Opt(void* preferred, void* fallback, int32_t size) {
  // Leaves room for the owner, so that adding its 8 bytes cannot pass the limit.
  if (size < 0 || size > kMaxBlockSize - kOwnerSize) return nullptr;
  void* block = preferred ? allocate_owned(preferred, size) : nullptr;
  return block ? block : allocate_owned(fallback, size);
}

void MMemFree_Opt(void* preferred, void* fallback, void* block) {
  if (!block) return;
  char* start = static_cast<char*>(block) - kOwnerSize;
  Owner owner = 0;
  std::memcpy(&owner, start, kOwnerSize);
  // The stored owner decides, so the caller need not know which manager served the block. If it
  // matches neither, nothing is freed.
  if (owner == owner_for(preferred)) {
    MMemFree(preferred, start);
  } else if (owner == owner_for(fallback)) {
    MMemFree(fallback, start);
  }
}

void* MMemSet(void* block, int32_t value, int32_t length) {
  return std::memset(block, value, length);
}

void* MMemCpy(void* destination, const void* source, int32_t length) {
  return std::memcpy(destination, source, length);
}

void* MMemMove(void* destination, const void* source, int32_t length) {
  return std::memmove(destination, source, length);
}

int32_t MMemCmp(const void* a, const void* b, int32_t length) { return std::memcmp(a, b, length); }
