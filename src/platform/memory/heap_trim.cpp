/*
 * Trims with a pad of zero, so no spare room is kept at the heap's top.
 */
#include "platform/memory/heap_trim.hpp"

#include <malloc.h>

namespace ondrel {

void release_free_heap_memory() { ::malloc_trim(0); }

}  // namespace ondrel
