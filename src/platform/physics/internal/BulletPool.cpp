#include "platform/physics/internal/BulletPool.h"

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace engine {
namespace {

// Sixteen-byte steps up to 256 bytes, then four classes per doubling (at most a quarter wasted)
// up to 4 MiB; larger blocks go straight to the heap.
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallLimit = 256;
constexpr int kSmallClasses = kSmallLimit / kSmallStep;
constexpr int kSmallLimitBits = 8;  // bit_width(kSmallLimit - 1)
constexpr int kLargestBits = 22;
constexpr int kClasses = kSmallClasses + (kLargestBits - kSmallLimitBits) * 4;
constexpr uint32_t kDirect = UINT32_MAX;

// An empty class is refilled with a slab of blocks in one heap request (up to this many bytes, at
// most kSlabBlocks blocks): the next few requests of that class find a block ready.
constexpr size_t kSlabBytes = 16 * 1024;
constexpr size_t kSlabBlocks = 64;

// Bullet's blocks are 16-byte aligned (its vectors are loaded as such), but the heap promises only
// 8 on some targets (wasm32's malloc): slabs and large blocks are placed on a boundary by the pool.
constexpr size_t kAlign = 16;

uintptr_t AlignUp(uintptr_t at, size_t align) { return (at + align - 1) & ~uintptr_t{align - 1}; }

// A slab's blocks go back to the heap together, once all of them are free.
struct alignas(kAlign) Slab {
  Slab* next;
  void* base;  // what upstream returned: the slab starts at its first aligned byte
  uint32_t blocks;
  uint32_t cached;  // counted while trimming
};
static_assert(sizeof(Slab) % kAlign == 0);

// Each block starts with this header; Bullet gets the bytes after it.
struct alignas(kAlign) Header {
  void* base;    // the slab it belongs to, or what upstream returned for a direct block
  uint32_t cls;  // size class, or kDirect
};
static_assert(sizeof(Header) == kAlign);

int ClassOf(size_t n) {
  if (n <= kSmallLimit) return static_cast<int>((n + kSmallStep - 1) / kSmallStep) - 1;
  const int bits = std::bit_width(n - 1);  // 2^(bits-1) < n <= 2^bits
  if (bits > kLargestBits) return -1;
  const size_t base = size_t{1} << (bits - 1), step = base / 4;
  const size_t k = (n - base + step - 1) / step;  // 1..4
  return kSmallClasses + (bits - kSmallLimitBits - 1) * 4 + static_cast<int>(k) - 1;
}

size_t ClassSize(int cls) {
  if (cls < kSmallClasses) return static_cast<size_t>(cls + 1) * kSmallStep;
  const int octave = (cls - kSmallClasses) / 4, k = (cls - kSmallClasses) % 4 + 1;
  const size_t base = kSmallLimit << octave;
  return base + static_cast<size_t>(k) * (base / 4);
}

void* HeapAlloc(size_t n) { return std::malloc(n); }
void HeapFree(void* p) { std::free(p); }

struct FreeBlock {
  FreeBlock* next;
};

// Constant-initialized, so it is ready whatever order static objects start in.
struct Pool {
  std::mutex mutex;
  std::array<FreeBlock*, kClasses> free{};
  Slab* slabs = nullptr;  // keeps every class block reachable for the leak checker
  BulletUpstreamAlloc upstreamAlloc = &HeapAlloc;
  BulletUpstreamFree upstreamFree = &HeapFree;
  BulletPoolStats stats;
  int users = 0;
};
constinit Pool g_pool;

void* Upstream(size_t n) {
  ++g_pool.stats.upstreamAllocs;
  return g_pool.upstreamAlloc(n);
}

void Push(FreeBlock* block, uint32_t cls) {
  block->next = g_pool.free[cls];
  g_pool.free[cls] = block;
  ++g_pool.stats.cachedBlocks;
}

size_t SlabBlocks(size_t stride) { return std::clamp<size_t>(kSlabBytes / stride, 1, kSlabBlocks); }

// A new slab for an empty class: hands out its first block and caches the rest.
void* Refill(int cls) {
  const size_t stride = sizeof(Header) + ClassSize(cls), blocks = SlabBlocks(stride);
  void* base = Upstream(sizeof(Slab) + blocks * stride + kAlign - 1);
  if (!base) return nullptr;
  auto* slab = reinterpret_cast<Slab*>(AlignUp(reinterpret_cast<uintptr_t>(base), kAlign));
  *slab = {g_pool.slabs, base, static_cast<uint32_t>(blocks), 0};
  g_pool.slabs = slab;
  auto* bytes = reinterpret_cast<std::byte*>(slab + 1);
  for (size_t i = blocks; i-- > 0;) {
    auto* h = reinterpret_cast<Header*>(bytes + i * stride);
    h->base = slab;
    h->cls = static_cast<uint32_t>(cls);
    if (i > 0) Push(reinterpret_cast<FreeBlock*>(h + 1), h->cls);
  }
  return reinterpret_cast<Header*>(bytes) + 1;
}

void* PoolAlloc(size_t size, int alignment) {
  std::lock_guard lock(g_pool.mutex);
  ++g_pool.stats.served;
  const int cls = alignment <= static_cast<int>(kAlign) ? ClassOf(size) : -1;
  if (cls >= 0) {
    if (FreeBlock* block = g_pool.free[static_cast<size_t>(cls)]) {
      g_pool.free[static_cast<size_t>(cls)] = block->next;
      --g_pool.stats.cachedBlocks;
      return block;
    }
    return Refill(cls);
  }
  // Too large to keep, or more strictly aligned than a header keeps it.
  const size_t align = std::max<size_t>(static_cast<size_t>(alignment), kAlign);
  void* base = Upstream(sizeof(Header) + size + align);
  if (!base) return nullptr;
  const uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(base) + sizeof(Header), align);
  Header* h = reinterpret_cast<Header*>(at) - 1;
  h->base = base;
  h->cls = kDirect;
  return reinterpret_cast<void*>(at);
}

void PoolFree(void* p) {
  if (!p) return;
  std::lock_guard lock(g_pool.mutex);
  const Header* h = static_cast<Header*>(p) - 1;
  if (h->cls == kDirect) {
    ++g_pool.stats.upstreamFrees;
    g_pool.upstreamFree(h->base);
    return;
  }
  Push(static_cast<FreeBlock*>(p), h->cls);
}

Slab* SlabOf(const FreeBlock* block) { return static_cast<Slab*>((reinterpret_cast<const Header*>(block) - 1)->base); }

// Slabs whose blocks are all free go back to the heap; a block still in use (a shared mesh shape)
// keeps its slab, and the slab's free blocks stay cached.
void Trim() {
  for (FreeBlock* head : g_pool.free)
    for (FreeBlock* block = head; block; block = block->next) ++SlabOf(block)->cached;
  g_pool.stats.cachedBlocks = 0;
  for (size_t cls = 0; cls < g_pool.free.size(); ++cls) {
    FreeBlock* block = std::exchange(g_pool.free[cls], nullptr);
    for (FreeBlock* next; block; block = next) {
      next = block->next;
      const Slab* slab = SlabOf(block);
      if (slab->cached < slab->blocks) Push(block, static_cast<uint32_t>(cls));
    }
  }
  for (Slab** link = &g_pool.slabs; Slab* slab = *link;) {
    if (slab->cached == slab->blocks) {
      *link = slab->next;
      ++g_pool.stats.upstreamFrees;
      g_pool.upstreamFree(slab->base);
    } else {
      slab->cached = 0;
      link = &slab->next;
    }
  }
}

// Before main: no Bullet block may come from another allocator and be freed here.
[[maybe_unused]] const bool g_installed = [] {
  btAlignedAllocSetCustomAligned(&PoolAlloc, &PoolFree);
  return true;
}();

}  // namespace

void SetBulletPoolUpstream(BulletUpstreamAlloc alloc, BulletUpstreamFree free) {
  std::lock_guard lock(g_pool.mutex);
  g_pool.upstreamAlloc = alloc ? alloc : &HeapAlloc;
  g_pool.upstreamFree = free ? free : &HeapFree;
}

void* BulletPoolAlloc(size_t size) { return PoolAlloc(size, 16); }

void BulletPoolFree(void* block) { PoolFree(block); }

BulletPoolStats GetBulletPoolStats() {
  std::lock_guard lock(g_pool.mutex);
  return g_pool.stats;
}

BulletPoolUser::BulletPoolUser() {
  std::lock_guard lock(g_pool.mutex);
  ++g_pool.users;
}

BulletPoolUser::~BulletPoolUser() {
  std::lock_guard lock(g_pool.mutex);
  if (--g_pool.users == 0) Trim();
}

}  // namespace engine
