#pragma once
// The JavaScript engine that holds the page's values in this process suspends the window thread for its
// collector with a signal whose handler leaves errno at EINTR (see platform/os/errno_keeping_handler.hpp).

namespace ondrel::gtk {

// The signal the engine suspends threads with: JSC_SIGNAL_FOR_GC when set to a number, else SIGUSR1.
int script_engine_suspend_signal();

// Wraps the engine's handler so it keeps errno. Called once the web context exists (making it makes the
// engine install its handlers) and before the first window; logs a warning when the handler found there is
// not the engine's. (A context of the engine's own made before the web context would install them too,
// but then the web views' scripts never answer.)
void keep_errno_across_script_engine_suspension();

}  // namespace ondrel::gtk
