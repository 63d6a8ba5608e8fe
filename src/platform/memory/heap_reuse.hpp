#pragma once
// How the allocator keeps the program's heap: freed memory stays where the next request finds it.

namespace ondrel {

// On a virtual machine a page faulted in afresh costs about as much as a rename (13 µs measured), so a
// run of thousands of steps must not fault its buffers in again and again. glibc would otherwise
//  - give each new thread an arena of its own: the commands run on pool threads and hand their results
//    to the output's writer thread, so each block is freed into an arena other than the one in use next;
//  - map every block above 128 KiB (the threshold rising only after such a block is freed) and unmap it
//    on free: a request of 10,000 steps, its plan, its results and its answer of 2.5 MB fault in anew;
//  - give the top of the heap back once more than twice that threshold is free there.
//  - hold small freed blocks apart (its "fast bins") and merge them all at the next large request: a
//    loaded PDF is hundreds of thousands of small objects, and merging them at once after it goes cost
//    more than freeing them outright (a 345-page edit: 660 against 580 ms of processor time, 12%).
// So: one arena (the program's threads seldom allocate at once, its one lock is rarely waited on); blocks
// up to 32 MiB from the heap; up to 32 MiB free at its top kept; no fast bins (the per-thread cache in
// front of them stays). A scan still gives free memory back before it starts. Called before any thread
// starts.
void keep_heap_for_reuse();

}  // namespace ondrel
