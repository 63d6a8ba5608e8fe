#include "platform/os/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ondrel {

LineReader::LineReader(int fd, std::size_t block) : fd_(fd), block_(block == 0 ? 1 : block) {}

bool LineReader::next(std::string& line) {
    for (;;) {
        const char* begin = buffer_.data() + start_;
        const std::size_t held = buffer_.size() - start_;
        if (const void* nl = std::memchr(begin + scanned_, '\n', held - scanned_)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
            line.assign(begin, length);
            start_ += length + 1;
            scanned_ = 0;
            return true;
        }
        scanned_ = held;
        if (ended_ || !fill()) {
            // The rest, without a '\n' after it (`fill` may have moved it to the front).
            if (start_ == buffer_.size()) return false;
            line.assign(buffer_, start_);
            start_ = buffer_.size();
            scanned_ = 0;
            return true;
        }
    }
}

bool LineReader::fill() {
    // What was read already moves to the front; the buffer grows only for a line longer than it.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + block_);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + held, block_);
        if (n > 0) {
            buffer_.resize(held + static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        buffer_.resize(held);
        ended_ = true;
        return false;
    }
}

}  // namespace ondrel
