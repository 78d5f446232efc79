/*
 * Asks the kernel to prefault, for writing, the whole pages that lie inside a block.
 */
#include "platform/memory.h"
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void populate(void* begin, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down to a page. Example with 4096-byte pages: begin 0x1010
    // and 10000 bytes give 0x2000 to 0x3000, one page.
    const auto start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE); // older kernels: EINVAL, fine
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace platform
