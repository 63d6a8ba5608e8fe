#pragma once
// How the allocator spreads the program's heap over arenas.

namespace ondrel {

// Keeps every thread's allocations in the one main arena. glibc otherwise gives each new thread an arena of
// its own: the commands run on pool threads and hand their results to the output's writer thread, so each
// block is freed into an arena other than the one in use next, whose pages are then faulted in afresh (on
// a virtual machine a fault costs as much as several system calls). The program's threads seldom allocate
// at once, so the arena's one lock is rarely waited on. Called before any thread starts.
void keep_heap_in_one_arena();

}  // namespace ondrel
