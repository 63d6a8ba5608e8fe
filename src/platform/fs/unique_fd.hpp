/*
 * Owns at most one descriptor, a negative value meaning none; moves pass it on through release(),
 * which empties the source so that only the new owner closes it.
 */
#pragma once
// One open file descriptor, closed when the owner goes.

#include <unistd.h>

#include <cerrno>

namespace ondrel {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Without this test a self-move would close the descriptor it then keeps.
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; 0 or the errno of close().
    int close_now() {
        if (fd_ < 0) return 0;
        const int rc = ::close(fd_);
        // Cleared even when close() fails, so the destructor does not close the same number again.
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace ondrel
