/*
 * Loops over pread, so the descriptor's own file position is neither used nor moved.
 */
#include "platform/fs/read_at.hpp"

#include <unistd.h>

#include <cerrno>

namespace ondrel {

int read_at(int fd, std::int64_t offset, char* out, std::size_t length, std::size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, length - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // End of file still returns 0, so callers compare `got` with `length`.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace ondrel
