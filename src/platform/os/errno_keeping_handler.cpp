/*
 * Puts keep_errno() in place of an installed three-argument handler and keeps the original in
 * g_wrapped, indexed by signal number, for the wrapper to call.
 */
#include "platform/os/errno_keeping_handler.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>

namespace ondrel {

namespace {

// The wrapped actions, written before the wrapper is installed for their signal and never again.
struct sigaction g_wrapped[NSIG] = {};

void keep_errno(int number, siginfo_t* info, void* context) {
    const int saved = errno;
    g_wrapped[number].sa_sigaction(number, info, context);
    errno = saved;
}

std::mutex g_wrapping;

}  // namespace

HandlerWrap keep_errno_around_handler(int signal) {
    if (signal <= 0 || signal >= NSIG) return HandlerWrap::failed;
    const std::lock_guard lock(g_wrapping);
    struct sigaction installed {};
    if (::sigaction(signal, nullptr, &installed) != 0) return HandlerWrap::failed;
    // Without this test a second call would store the wrapper as its own target, and the next
    // signal would recurse without end.
    if ((installed.sa_flags & SA_SIGINFO) != 0 && installed.sa_sigaction == keep_errno) {
        return HandlerWrap::already_wrapped;
    }
    if ((installed.sa_flags & SA_SIGINFO) == 0) {
        if (installed.sa_handler == SIG_DFL || installed.sa_handler == SIG_IGN) return HandlerWrap::not_installed;
        return HandlerWrap::not_siginfo;
    }
    // Stored first because the signal may arrive as soon as the wrapper is installed, and would
    // then call through an empty slot.
    g_wrapped[signal] = installed;
    struct sigaction wrapper = installed;
    wrapper.sa_sigaction = keep_errno;
    if (::sigaction(signal, &wrapper, nullptr) != 0) return HandlerWrap::failed;
    return HandlerWrap::wrapped;
}

// Asks the system each time, so the answer turns false once other code installs another handler.
bool handler_keeps_errno(int signal) {
    if (signal <= 0 || signal >= NSIG) return false;
    struct sigaction installed {};
    return ::sigaction(signal, nullptr, &installed) == 0 && (installed.sa_flags & SA_SIGINFO) != 0 &&
           installed.sa_sigaction == keep_errno;
}

}  // namespace ondrel
