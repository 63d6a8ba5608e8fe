/*
 * Forks a child that runs the given work and reads what it writes to a pipe until the pipe ends or
 * the bound passes. The parent waits in short polls, kills the child only on a timeout and then
 * reaps it. The work reports through the descriptor it is handed, and report_line puts whole lines
 * there.
 */
#include "support/bounded_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ondrel::testing {

namespace {

// Caps one poll, so that a clock moved by hand is looked at again soon; with 250 ms left and a
// silent child the waits are about 100, 100 and 50 ms.
constexpr std::chrono::milliseconds kLongestPoll{100};

}  // namespace

void report_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

ChildOutcome run_in_bounded_child(const std::function<void(int report)>& work, std::chrono::milliseconds bound,
                                  const Clock& clock) {
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.report = std::string("pipe: ") + std::strerror(errno);
        outcome.exit_code = -1;
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.report = std::string("fork: ") + std::strerror(errno);
        outcome.exit_code = -1;
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        work(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so the read below meets end of file once the
    // child's copies are gone.
    const auto deadline = clock.now() + bound;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kLongestPoll).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[4096];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        outcome.report.append(buf, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    // The kill must come before waitpid, which would block on a child that hangs.
    if (outcome.timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The SIGKILL sent above counts as the timeout, not as a signal of the child's own; exit_code
    // stays 0 for both.
    if (WIFSIGNALED(status) && !outcome.timed_out) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

}  // namespace ondrel::testing
