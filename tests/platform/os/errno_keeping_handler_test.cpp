/*
 * Installs handlers for real-time signals, has them wrapped, and sends the signals to its own
 * process to see what errno holds once the send returns. The handlers report through file-level
 * variables that the tests read afterwards. An action must be installed before it is wrapped,
 * since wrapping works on whatever the signal has at that moment. Each test takes a signal number
 * of its own and puts the earlier action back at its end, so the tests do not disturb each other.
 */
#include "platform/os/errno_keeping_handler.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace ondrel {
namespace {

// A signal handler can neither return a value nor capture anything, so what it saw is left in
// these variables.
int g_seen_value = 0;
bool g_seen_context = false;
int g_plain_calls = 0;

// As the script engine's suspend handler does: returns with errno changed.
void changes_errno(int, siginfo_t* info, void* context) {
    g_seen_value = info->si_value.sival_int;
    g_seen_context = context != nullptr;
    errno = EINTR;
}

void plain_handler(int) { ++g_plain_calls; }

// Restores the signal's action when the test ends.
class SignalAction {
public:
    // With a null new action, sigaction only reads the current one, so building this object
    // changes nothing. It must be built before the test installs its own handler.
    explicit SignalAction(int signal) : signal_(signal) { ::sigaction(signal_, nullptr, &saved_); }
    ~SignalAction() { ::sigaction(signal_, &saved_, nullptr); }
    // A copy would restore the action a second time, possibly over one installed in between.
    SignalAction(const SignalAction&) = delete;
    SignalAction& operator=(const SignalAction&) = delete;

private:
    int signal_;
    struct sigaction saved_ {};
};

TEST(ErrnoKeepingHandler, CallsTheInstalledHandlerWithItsArgumentsFlagsAndMaskAndKeepsErrno) {
    const int signal = SIGRTMIN + 3;
    const SignalAction restore(signal);
    struct sigaction installed {};
    installed.sa_sigaction = changes_errno;
    // SA_RESTART and the SIGUSR2 in the mask matter only as marks: they are looked for again after
    // wrapping, to show that the wrapper took over the flags and the mask.
    installed.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&installed.sa_mask);
    sigaddset(&installed.sa_mask, SIGUSR2);
    ASSERT_EQ(::sigaction(signal, &installed, nullptr), 0);

    errno = ENOENT;
    ASSERT_EQ(::sigqueue(::getpid(), signal, sigval{.sival_int = 41}), 0);
    // A successful sigqueue leaves errno alone, so EINTR in place of ENOENT can only come from the
    // handler. Without this step the later check could pass with a handler that never touched
    // errno.
    EXPECT_EQ(errno, EINTR) << "the unwrapped handler leaks its errno";

    ASSERT_EQ(keep_errno_around_handler(signal), HandlerWrap::wrapped);
    EXPECT_TRUE(handler_keeps_errno(signal));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_RESTART), SA_SIGINFO | SA_RESTART);
    EXPECT_EQ(sigismember(&now.sa_mask, SIGUSR2), 1);

    // The first delivery left this true, so it is cleared to make the check below speak for the
    // wrapped call. The new value 42 does the same for g_seen_value.
    g_seen_context = false;
    errno = ENOENT;
    ASSERT_EQ(::sigqueue(::getpid(), signal, sigval{.sival_int = 42}), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(g_seen_value, 42);
    EXPECT_TRUE(g_seen_context);

    EXPECT_EQ(keep_errno_around_handler(signal), HandlerWrap::already_wrapped);
    // Zero differs from the ENOENT used before, so a wrapper that put back an old saved value
    // would be caught.
    errno = 0;
    ASSERT_EQ(::sigqueue(::getpid(), signal, sigval{.sival_int = 43}), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(g_seen_value, 43);
}

TEST(ErrnoKeepingHandler, LeavesWhatIsNotAThreeArgumentHandlerAsItIs) {
    const int signal = SIGRTMIN + 4;
    const SignalAction restore(signal);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(signal, &action, nullptr), 0);
    // The default action and an ignored signal count alike as not_installed, as neither has a
    // handler to call.
    EXPECT_EQ(keep_errno_around_handler(signal), HandlerWrap::not_installed);
    action.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(signal, &action, nullptr), 0);
    EXPECT_EQ(keep_errno_around_handler(signal), HandlerWrap::not_installed);
    action.sa_handler = plain_handler;
    ASSERT_EQ(::sigaction(signal, &action, nullptr), 0);
    // sa_flags is still zero, so SA_SIGINFO is missing and the handler takes a single argument.
    EXPECT_EQ(keep_errno_around_handler(signal), HandlerWrap::not_siginfo);
    EXPECT_FALSE(handler_keeps_errno(signal));
    // Compared with the count before, the raise shows that the refused handler is still in place
    // and runs once.
    const int calls = g_plain_calls;
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(g_plain_calls, calls + 1);
    // Signal numbers start at 1 and NSIG lies one past the highest, so both ends of the range are
    // tried.
    EXPECT_EQ(keep_errno_around_handler(0), HandlerWrap::failed);
    EXPECT_EQ(keep_errno_around_handler(NSIG), HandlerWrap::failed);
}

}  // namespace
}  // namespace ondrel
