/*
 * Copies a range in two stages that share the input offset and the remaining length.
 * copy_file_range runs first; if it refuses, the buffered loop carries on from the exact byte
 * reached. Output already written stays in place when an error is returned.
 */
#include "platform/fs/copy_range.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ondrel {

int copy_range(int in, std::int64_t offset, std::int64_t length, int out) {
    auto at = static_cast<off_t>(offset);
    auto left = length;
    while (left > 0) {
        // The kernel advances `at` through the pointer, which leaves the input's own position
        // alone; the null output offset makes `out` advance its position.
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean the kernel cannot copy between this pair of files, not that the data
        // is bad.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) break;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        left -= n;
    }
    // What the kernel would not copy goes through a buffer.
    std::vector<char> buffer(left > 0 ? 1 << 16 : 0);
    while (left > 0) {
        // With 100000 bytes left, the first read asks for 65536 and the next for 34464, so nothing
        // past the range is copied.
        const auto want = static_cast<size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        const ssize_t n = ::pread(in, buffer.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        // A short write must be finished before the next read reuses the buffer.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
        at += n;
        left -= n;
    }
    return 0;
}

}  // namespace ondrel
