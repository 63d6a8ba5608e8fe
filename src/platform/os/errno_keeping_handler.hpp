#pragma once
// A signal handler that returns with errno changed makes the interrupted code see a failure that never
// happened: code that sets errno to 0, makes a call that cannot fail and then reads errno (GLib's setuid
// check does, and aborts the program on what it reads). The JavaScript engine that WebKitGTK runs in this
// process suspends the window thread for its collector with such a handler: it waits in sigsuspend() and
// returns with errno at EINTR. Wrapping the installed handler in one that keeps errno mends it without
// changing what the handler does.

namespace ondrel {

enum class HandlerWrap {
    wrapped,          // the handler now keeps errno
    already_wrapped,  // it did already
    not_installed,    // default or ignored: nothing to wrap
    not_siginfo,      // a plain handler, not the three-argument form expected here: left as it is
    failed,           // sigaction refused
};

// Replaces the handler of `signal` with one that saves errno, calls the installed handler with the same
// signal number, siginfo and context (under the installed flags and mask), and restores errno.
HandlerWrap keep_errno_around_handler(int signal);

// Whether the handler of `signal` is this wrapper.
bool handler_keeps_errno(int signal);

}  // namespace ondrel
