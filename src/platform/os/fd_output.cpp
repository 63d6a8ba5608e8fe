#include "platform/os/fd_output.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace ondrel {

namespace {
// Pieces this large leave at once rather than being copied in: a scan's answer is megabytes long.
constexpr std::size_t kDirectPiece = 64 * 1024;

// Writes `first` and then `second` whole, in as few calls as the system allows.
bool write_all(int fd, std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    iovec* at = parts;
    int left = 2;
    while (left > 0) {
        if (at->iov_len == 0) {
            ++at;
            --left;
            continue;
        }
        const ssize_t n = ::writev(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (auto done = static_cast<std::size_t>(n); done > 0;) {
            const std::size_t step = std::min(done, at->iov_len);
            at->iov_base = static_cast<char*>(at->iov_base) + step;
            at->iov_len -= step;
            done -= step;
            if (at->iov_len == 0 && left > 1) {
                ++at;
                --left;
            }
        }
    }
    return true;
}
}  // namespace

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    if (size < kDirectPiece) {
        held_.append(s, size);
        return n;
    }
    // With what is held before it, in one call; nothing is copied.
    const bool written = write_all(fd_, held_, std::string_view(s, size));
    held_.clear();
    return written ? n : 0;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) held_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int FdOutput::sync() {
    const bool written = write_all(fd_, held_, {});
    held_.clear();
    return written ? 0 : -1;
}

}  // namespace ondrel
