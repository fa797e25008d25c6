// Block pool of a state: the records the collector frees by the million
// (strings, boxes, tables, small node arrays, closures) are carved from
// large slabs and recycled through per-size free lists, so a busy program
// neither pays the general allocator's bookkeeping on every record nor
// touches fresh pages for the garbage that piles up between collections.
// Sizes up to 256 bytes go by steps of 16, larger ones up to 64 KiB by
// powers of two.
//
// The pool serves only states opened while the default allocator is in
// place: a host (or test) that installs its own allocator sees every block.
// Slabs go back to the system when the state closes.
#pragma once

#include <cstddef>

struct ZelState;

struct ZelPool {
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargestStep = 256;  // the last size going by kGrain
  static constexpr int kStepClasses = kLargestStep / kGrain;
  static constexpr int kLargestLog = 16;
  static constexpr size_t kLargest = size_t{1} << kLargestLog;  // larger blocks come from the allocator
  static constexpr int kClasses = kStepClasses + kLargestLog - 8;

  void* free_blocks[kClasses];  // singly linked through each block's first word
  char* bump;                   // unused part of the newest slab
  char* bump_end;
  void* slabs;  // every slab, linked through its first word
  size_t next_slab_bytes;
  bool enabled;
};

void zel_pool_open(ZelPool* pool, bool enabled);
void zel_pool_close(ZelPool* pool);

// Big blocks (node arrays, intern buckets, long strings) are fresh memory
// from the system on every growth: asking for huge pages turns their
// hundreds of page faults into a few. Smaller blocks are left alone.
void zel_advise_huge_pages(void* block, size_t bytes);

// A block of size bytes (> 0); a failure unwinds with ZEL_ERR_MEMORY.
void* zel_object_alloc(ZelState* state, size_t size);
// Frees a block from zel_object_alloc; size must be the one it was given.
void zel_object_free(ZelState* state, void* block, size_t size);
