#pragma once
// Bullet's memory, pooled for the whole process: blocks are rounded up to size classes and a freed
// block waits on its class's free list for the next request of that class. Pairs, manifolds and
// contact caches come and go as bodies pass each other; in a steady scene they reuse blocks instead
// of reaching the heap. The pool is installed before main and serves every Bullet allocation.
//
// An empty size class is refilled with a slab of blocks in one heap request, so a scene's first
// bodies and contacts reach the heap once per slab instead of once per block. Slabs whose blocks
// are all free go back to the heap when the last physics world closes, so a process with no world
// holds only the slabs of what is still in use (shared mesh shapes).
//
// The world's own bookkeeping beside Bullet's objects (its entries, their lists, its maps) draws on
// the same pool through BulletPoolAllocator, so a body enabled during play reuses the pieces of one
// that left.
#include <cstddef>
#include <cstdint>
#include <new>

namespace engine {

// Where the pool gets and returns its blocks: malloc and free unless set (null restores them).
// A benchmark counts real heap traffic here; reuse from a free list never comes this way. The
// pair must return memory aligned to at least 8 bytes (the pool aligns its blocks to 16 itself)
// and accept blocks the previous pair handed out.
using BulletUpstreamAlloc = void* (*)(size_t);
using BulletUpstreamFree = void (*)(void*);
void SetBulletPoolUpstream(BulletUpstreamAlloc alloc, BulletUpstreamFree free);

struct BulletPoolStats {
  uint64_t served = 0;          // requests (Bullet's and the world's own)
  uint64_t upstreamAllocs = 0;  // heap requests: slabs, and blocks too large for a class
  uint64_t upstreamFrees = 0;
  size_t cachedBlocks = 0;  // on the free lists now
};
BulletPoolStats GetBulletPoolStats();

// A block of the pool, as Bullet gets one (16-byte aligned), for our own use beside Bullet's.
void* BulletPoolAlloc(size_t size);
void BulletPoolFree(void* block);

// For standard containers: every instance draws on the one pool, so any two compare equal.
template <class T>
struct BulletPoolAllocator {
  using value_type = T;
  BulletPoolAllocator() = default;
  template <class U>
  BulletPoolAllocator(const BulletPoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    static_assert(alignof(T) <= 16, "the pool's blocks are 16-byte aligned");
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    void* block = BulletPoolAlloc(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t) noexcept { BulletPoolFree(p); }
  template <class U>
  bool operator==(const BulletPoolAllocator<U>&) const noexcept {
    return true;
  }
};

// Worlds open and close the pool's use: the last to close empties the free lists.
class BulletPoolUser {
 public:
  BulletPoolUser();
  ~BulletPoolUser();
  BulletPoolUser(const BulletPoolUser&) = delete;
  BulletPoolUser& operator=(const BulletPoolUser&) = delete;
};

}  // namespace engine
