#include "platform/large_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace quillo::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// The allocator's largest allowed threshold on 64-bit systems.
constexpr int kMapThreshold = 32 << 20;
// How much freed memory a heap may keep before it is given back.
constexpr int kTrimThreshold = 256 << 20;

bool is_large(std::size_t bytes) { return bytes >= kHugePage; }

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (!is_large(bytes)) return ::operator new(bytes);
  // Whole, aligned huge pages, so the kernel can back all of it with them.
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (block == nullptr) throw std::bad_alloc();
  // Only advice: without transparent huge pages the block is still usable.
  ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

void free_large(void* block, std::size_t bytes) noexcept {
  if (!is_large(bytes)) {
    ::operator delete(block);
    return;
  }
  std::free(block);
}

void keep_freed_blocks_for_reuse() {
  ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void give_back_freed_memory() { ::malloc_trim(0); }

}  // namespace quillo::platform
