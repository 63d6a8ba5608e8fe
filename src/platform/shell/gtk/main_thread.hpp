#pragma once
// The toolkit lives on the main thread. Workers hand it work: posted (fire and forget) or run and waited for.

#include <functional>

namespace ondrel::gtk {

// Records the calling thread as the toolkit's thread. Called once, before the event loop.
void mark_main_thread();
bool on_main_thread();

// Queues `fn` for the event loop; never runs it inline, so it is safe from any thread, the main one included.
// Everything posted runs in the order it was posted.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for it; on the main thread it runs at once.
void run_on_main(const std::function<void()>& fn);

}  // namespace ondrel::gtk
