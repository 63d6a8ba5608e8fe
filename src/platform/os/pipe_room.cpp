#include "platform/os/pipe_room.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace ondrel {

namespace {
// The size an unprivileged process may give a pipe; the system's own default when it cannot be read.
int pipe_max_size() {
    int size = 1 << 20;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%d", &size) != 1 || size <= 0) size = 1 << 20;
        std::fclose(f);
    }
    return size;
}
}  // namespace

void widen_pipe(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    ::fcntl(fd, F_SETPIPE_SZ, pipe_max_size());
}

}  // namespace ondrel
