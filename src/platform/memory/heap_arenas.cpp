/*
 * Sets glibc's limit on arenas to one for the whole process.
 */
#include "platform/memory/heap_arenas.hpp"

#include <malloc.h>

namespace ondrel {

void keep_heap_in_one_arena() { ::mallopt(M_ARENA_MAX, 1); }

}  // namespace ondrel
