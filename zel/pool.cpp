// The small-block pool (see pool.h).
#include "zel/pool.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "zel/state.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZEL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ZEL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define ZEL_POISON(block, size) ((void)(block), (void)(size))
#define ZEL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace {

// Slabs start small, so that a state holding little costs little, and
// double up to a huge page.
constexpr size_t kFirstSlab = size_t{64} << 10;
constexpr size_t kHugePage = size_t{2} << 20;
// The slab list link sits in front of the blocks, keeping them 16-byte aligned.
constexpr size_t kSlabHeader = ZelPool::kGrain;

int size_class(size_t size) {
  if (size <= ZelPool::kLargestStep) return static_cast<int>((size + ZelPool::kGrain - 1) / ZelPool::kGrain) - 1;
  return ZelPool::kStepClasses + static_cast<int>(std::bit_width(size - 1)) - 9;
}

size_t class_bytes(int c) {
  if (c < ZelPool::kStepClasses) return static_cast<size_t>(c + 1) * ZelPool::kGrain;
  return size_t{1} << (c - ZelPool::kStepClasses + 9);
}

void* new_slab(size_t bytes) {
  if (bytes < kHugePage) return std::malloc(bytes);
  void* slab = std::aligned_alloc(kHugePage, bytes);
#ifdef MADV_HUGEPAGE
  // Fewer page faults on first touch; only advice, so its result is ignored.
  if (slab) madvise(slab, bytes, MADV_HUGEPAGE);
#endif
  return slab;
}

void add_slab(ZelState* state, ZelPool* pool) {
  size_t bytes = pool->next_slab_bytes;
  void* slab = new_slab(bytes);
  if (!slab) zel_unwind(state, ZEL_ERR_MEMORY);
  *static_cast<void**>(slab) = pool->slabs;
  pool->slabs = slab;
  pool->bump = static_cast<char*>(slab) + kSlabHeader;
  pool->bump_end = static_cast<char*>(slab) + bytes;
  ZEL_POISON(pool->bump, bytes - kSlabHeader);
  if (bytes < kHugePage) pool->next_slab_bytes = bytes * 2;
}

}  // namespace

void zel_advise_huge_pages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < 2 * kHugePage) return;
  uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void zel_pool_open(ZelPool* pool, bool enabled) {
  std::memset(pool, 0, sizeof *pool);
  pool->next_slab_bytes = kFirstSlab;
  pool->enabled = enabled;
}

void zel_pool_close(ZelPool* pool) {
  while (void* slab = pool->slabs) {
    pool->slabs = *static_cast<void**>(slab);
    ZEL_UNPOISON(slab, kSlabHeader);
    std::free(slab);
  }
  zel_pool_open(pool, pool->enabled);
}

void* zel_object_alloc(ZelState* state, size_t size) {
  ZelPool* pool = &state->pool;
  if (!pool->enabled || size > ZelPool::kLargest) return zel_realloc(state, nullptr, size);
  int c = size_class(size);
  size_t rounded = class_bytes(c);
  void* block = pool->free_blocks[c];
  if (block) {
    ZEL_UNPOISON(block, rounded);
    pool->free_blocks[c] = *static_cast<void**>(block);
    // Freed blocks are scattered: fetch the next one before it is wanted
    // (not a null one: the address lookup alone would cost).
    if (void* next = pool->free_blocks[c]) __builtin_prefetch(next, 1);
    return block;
  }
  while (static_cast<size_t>(pool->bump_end - pool->bump) < rounded) add_slab(state, pool);
  block = pool->bump;
  pool->bump += rounded;
  ZEL_UNPOISON(block, rounded);
  return block;
}

void zel_object_free(ZelState* state, void* block, size_t size) {
  ZelPool* pool = &state->pool;
  if (!pool->enabled || size > ZelPool::kLargest) {
    zel_realloc(state, block, 0);
    return;
  }
  int c = size_class(size);
  *static_cast<void**>(block) = pool->free_blocks[c];
  pool->free_blocks[c] = block;
  ZEL_POISON(static_cast<char*>(block) + sizeof(void*), class_bytes(c) - sizeof(void*));
}
