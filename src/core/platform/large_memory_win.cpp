// Windows side of large_memory.h. Large pages there need a privilege that
// ordinary users lack, so big blocks come straight from VirtualAlloc (whole
// pages, no heap bookkeeping); the process heap needs no tuning to keep
// freed blocks.
#include <malloc.h>
#include <windows.h>

#include <new>

#include "platform/large_memory.h"

namespace quillo::platform {

namespace {

constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  void* block = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void free_large(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
    return;
  }
  VirtualFree(block, 0, MEM_RELEASE);
}

void keep_freed_blocks_for_reuse() {}

void give_back_freed_memory() { _heapmin(); }

}  // namespace quillo::platform
