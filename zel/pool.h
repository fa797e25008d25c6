// Small-block pool of a state: the records the collector frees by the
// million (strings, boxes, tables, small node arrays, closures) are carved
// from large slabs and recycled through per-size free lists, so a busy
// program neither pays the general allocator's bookkeeping on every record
// nor touches fresh pages for the garbage that piles up between collections.
//
// The pool serves only states opened while the default allocator is in
// place: a host (or test) that installs its own allocator sees every block.
// Slabs go back to the system when the state closes.
#pragma once

#include <cstddef>

struct ZelState;

struct ZelPool {
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargest = 256;  // larger blocks come from the allocator
  static constexpr int kClasses = kLargest / kGrain;

  void* free_blocks[kClasses];  // singly linked through each block's first word
  char* bump;                   // unused part of the newest slab
  char* bump_end;
  void* slabs;  // every slab, linked through its first word
  size_t next_slab_bytes;
  bool enabled;
};

void zel_pool_open(ZelPool* pool, bool enabled);
void zel_pool_close(ZelPool* pool);

// A block of size bytes (> 0); a failure unwinds with ZEL_ERR_MEMORY.
void* zel_object_alloc(ZelState* state, size_t size);
// Frees a block from zel_object_alloc; size must be the one it was given.
void zel_object_free(ZelState* state, void* block, size_t size);
