/* The MMem family: a first-fit memory manager over a buffer that the host lends.
 *
 * A manager keeps all of its state in the buffer, never grows, and never falls back to the heap.
 * Its blocks are aligned to 4 bytes and cost 8 bytes each. Any number of threads may use one at the
 * same time. Unless a function says otherwise, a null manager stands for the system heap. A
 * negative size gets null. */
#ifndef VELMORA_MEMORY_H_
#define VELMORA_MEMORY_H_

#include <velmora/types.h>

/* Lays a manager over the buffer, which must stay valid and untouched while the manager is used.
 * Returns null when the buffer is null or has no more than 16 bytes once aligned to 4. */
VELMORA_C_API void* MMemMgrCreate(void* buffer, int32_t size);

/* Gives the buffer back to the host, with whatever is still allocated in it. */
VELMORA_C_API void MMemMgrDestroy(void* manager);

/* malloc, free and realloc: by the Static functions below, or by the C library. */
VELMORA_C_API void* MMemAlloc(void* manager, int32_t size);
VELMORA_C_API void MMemFree(void* manager, void* block);
VELMORA_C_API void* MMemRealloc(void* manager, void* block, int32_t size);

/* Takes the first free block that fits. Null for a null manager, a size of 0, or when none fits. */
VELMORA_C_API void* MMemAllocStatic(void* manager, int32_t size);

/* Frees a block. A null manager, or a pointer that is not a live block of it, changes nothing. */
VELMORA_C_API void MMemFreeStatic(void* manager, void* block);

/* Resizes a block, in place where it can; a null block is allocated. Returns null, and changes
 * nothing, for a null manager, a size of 0, a block that is not live, or when nothing fits. */
VELMORA_C_API void* MMemReallocStatic(void* manager, void* block, int32_t size);

/* The largest size that the manager could serve now; 2 for a null manager. */
VELMORA_C_API int32_t GetMaxAllocMemSize(void* manager);

/* Allocates from `preferred` when that is not null and has room, else from `fallback`. The block
 * remembers its manager; MMemFree_Opt frees it only when that is one of the two given. */
VELMORA_C_API void* MMemAlloc_Opt(void* preferred, void* fallback, int32_t size);
VELMORA_C_API void MMemFree_Opt(void* preferred, void* fallback, void* block);

/* memset, memcpy, memmove and memcmp. */
VELMORA_C_API void* MMemSet(void* block, int32_t value, int32_t length);
VELMORA_C_API void* MMemCpy(void* destination, const void* source, int32_t length);
VELMORA_C_API void* MMemMove(void* destination, const void* source, int32_t length);
VELMORA_C_API int32_t MMemCmp(const void* a, const void* b, int32_t length);

#endif /* VELMORA_MEMORY_H_ */
