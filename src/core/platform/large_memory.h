#pragma once
#include <cstddef>

namespace quillo::platform {

// Memory for buffers of many megabytes (decoded photos, rendered channels).
// On a virtual machine every fresh 4 KiB page costs a trip to the host on
// first touch, which measured slower than decoding the photo itself; large
// blocks are therefore asked for in huge pages where the system offers them.
// Throws std::bad_alloc like operator new.
void* allocate_large(std::size_t bytes);
void free_large(void* block, std::size_t bytes) noexcept;

// For the same reason, blocks of up to 32 MiB that a photo's decode frees
// (the codecs' own working memory among them) stay with the process for the
// next photo instead of going back to the system. Call once at start.
void keep_freed_blocks_for_reuse();

// Hands the freed memory the process keeps back to the system: after a
// burst of large request bodies, which no photo will reuse.
void give_back_freed_memory();

}  // namespace quillo::platform
