#include "platform/fs/lease_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

ExclusiveProbe probe_write_lease(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const ExclusiveProbe answer = probe_write_lease_fd(fd);
    if (fd >= 0) ::close(fd);
    return answer;
}

ExclusiveProbe probe_write_lease_fd(int fd) {
    if (fd < 0) return ExclusiveProbe::Other;
    // The lease belongs to this open file: closing the probe's descriptor, which the callers do at once,
    // gives it back, so no unlock call is needed.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return ExclusiveProbe::Free;
    return errno == EAGAIN ? ExclusiveProbe::Held : ExclusiveProbe::Other;
}

}  // namespace ondrel
