#pragma once
// Handing memory that the allocator holds free back to the system.

namespace ondrel {

// Gives back the free pages of every allocator arena. glibc keeps a freed block in the arena of the thread
// that allocated it; work that allocates much and runs on a different pool thread each time would
// otherwise leave one such arena full of free pages behind per thread.
void release_free_heap_memory();

}  // namespace ondrel
