/*
 * Sets four glibc allocator parameters for the whole process; setting the thresholds also stops
 * glibc from adjusting them by itself.
 */
#include "platform/memory/heap_reuse.hpp"

#include <malloc.h>

namespace ondrel {

namespace {
constexpr int kMapFrom = 32 << 20;
constexpr int kKeepFreeAtTop = 32 << 20;
}  // namespace

void keep_heap_for_reuse() {
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, kMapFrom);
    ::mallopt(M_TRIM_THRESHOLD, kKeepFreeAtTop);
    ::mallopt(M_MXFAST, 0);
}

}  // namespace ondrel
