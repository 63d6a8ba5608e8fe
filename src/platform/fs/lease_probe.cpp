#include "platform/fs/lease_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ondrel {

ExclusiveProbe probe_write_lease(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ExclusiveProbe::Other;
    ExclusiveProbe answer = ExclusiveProbe::Free;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else {
        answer = (errno == EAGAIN) ? ExclusiveProbe::Held : ExclusiveProbe::Other;
    }
    ::close(fd);
    return answer;
}

}  // namespace ondrel
