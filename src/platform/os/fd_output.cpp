#include "platform/os/fd_output.hpp"

#include <unistd.h>

#include <cerrno>

namespace ondrel {

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
    held_.append(s, static_cast<std::size_t>(n));
    return n;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) held_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int FdOutput::sync() {
    std::size_t written = 0;
    while (written < held_.size()) {
        const ssize_t n = ::write(fd_, held_.data() + written, held_.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            held_.clear();
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    held_.clear();
    return 0;
}

}  // namespace ondrel
