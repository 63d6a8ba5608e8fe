#include "platform/fs/lease_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/fs/beneath.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

namespace {

// Another program that opens a file while a write lease is on it breaks the lease, and the kernel sends
// the holder SIGIO, whose default is to end the process: a probe's lease, held for the moment until its
// descriptor closes, would then end the program in the middle of its work. The notice is never wanted, so
// it is caught and dropped, unless the program has a use of its own for the signal. A handler rather than
// SIG_IGN: an ignored signal stays ignored in every program started from this one, a handler does not.
void on_lease_break(int) {}

void drop_lease_breaks() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        struct sigaction drop {};
        drop.sa_handler = on_lease_break;
        drop.sa_flags = SA_RESTART;
        sigemptyset(&drop.sa_mask);
        ::sigaction(SIGIO, &drop, nullptr);
    });
}

}  // namespace

ExclusiveProbe probe_write_lease(const std::filesystem::path& p) {
    const UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return probe_write_lease_fd(fd.get());
}

ExclusiveProbe probe_write_lease_fd(int fd) {
    if (fd < 0) return ExclusiveProbe::Other;
    drop_lease_breaks();
    // The lease belongs to this open file: closing the probe's descriptor, which the callers do at once,
    // gives it back, so no unlock call is needed.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return ExclusiveProbe::Free;
    return errno == EAGAIN ? ExclusiveProbe::Held : ExclusiveProbe::Other;
}

ExclusiveProbe probe_entry_write_lease(int dir, const char* name, int& open_error) {
    UniqueFd fd;
    open_error = open_entry_in_place(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, fd);
    return probe_write_lease_fd(fd.get());
}

}  // namespace ondrel
