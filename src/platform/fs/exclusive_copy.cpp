/*
 * Copies a regular file to a new name, removing the destination it created if a later step fails.
 * The path version opens the source and hands over to the descriptor version, which creates,
 * fills, stamps and flushes the destination. The variant for an already opened source wraps that
 * in two snapshots of the file's state, and keeps the copy only when both are equal.
 */
#include "platform/fs/exclusive_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/unique_fd.hpp"

namespace ondrel {

namespace {

// Both loops use the descriptors' own positions, so the second continues where the first stopped.
// `size` only bounds the first loop; the copy ends when read reports end of file.
int copy_contents(int in, int out, off_t size) {
    off_t left = size;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
            return errno;
        }
        // No progress may mean the file shrank or that the kernel has nothing to offer here, so
        // the read loop decides whether the end is reached.
        if (n == 0) break;
        left -= n;
    }
    // Whatever copy_file_range did not take (or a file that grew) goes through read/write.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        ssize_t off = 0;
        while (off < n) {
            const ssize_t w = ::write(out, buffer.data() + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            off += w;
        }
    }
}

}  // namespace

int copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    // O_NOCTTY keeps a terminal device, opened by mistake, from becoming the controlling terminal
    // before the type check rejects it.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.get() < 0) return errno;
    return copy_file_exclusive_at(in.get(), AT_FDCWD, to.c_str());
}

int copy_file_exclusive_at(int from_fd, int to_dir, const char* to) {
    struct stat st {};
    if (::fstat(from_fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    UniqueFd out(::openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    // An existing name fails with EEXIST and returns here, before the cleanup below, so a file
    // that was already there is never unlinked.
    if (out.get() < 0) return errno;
    int err = copy_contents(from_fd, out.get(), st.st_size);
    if (err == 0) {
        // The times are set after the contents, because each write would move the modification
        // time again.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out.get(), times);
        err = ::fsync(out.get()) == 0 ? 0 : errno;
        if (err == EINVAL || err == EROFS) err = 0;  // no fsync on this file system
    }
    // A close error counts only if nothing failed before it, so the first cause is the one
    // reported.
    const int close_err = out.close_now();
    if (err == 0) err = close_err;
    if (err != 0) ::unlinkat(to_dir, to, 0);  // ours alone: it was created by this call
    return err;
}

// timespec has no equality of its own, so seconds and nanoseconds are compared one by one. The
// access time is left out of the state, as reading the source may change it.
bool CopiedState::operator==(const CopiedState& o) const {
    const auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return identity == o.identity && size == o.size && same(modified, o.modified) && same(changed, o.changed);
}

CopiedState copied_state_of(const struct stat& st) {
    return CopiedState{FileIdentity{st.st_dev, st.st_ino}, st.st_size, st.st_mtim, st.st_ctim};
}

// The source descriptor stays open and owned by `source`, so a later attempt can use it again.
// `copied` is written only on success; a failed attempt leaves the earlier value.
int copy_open_source_at(CopySource& source, int to_dir, const char* to, int changed_code) {
    struct stat before {};
    if (::fstat(source.fd.get(), &before) != 0) return errno;
    // Copying moves the descriptor's position, so without this rewind a second attempt would begin
    // where the last one ended.
    if (::lseek(source.fd.get(), 0, SEEK_SET) < 0) return errno;
    if (const int err = copy_file_exclusive_at(source.fd.get(), to_dir, to); err != 0) return err;
    struct stat after {};
    const int err = ::fstat(source.fd.get(), &after) == 0 ? 0 : errno;
    // Equal size is not enough: overwriting 10 bytes with 10 others keeps the size but updates the
    // modification and change times.
    if (err != 0 || !(copied_state_of(before) == copied_state_of(after))) {
        ::unlinkat(to_dir, to, 0);  // a copy of a file that changed meanwhile is no copy of it
        return err != 0 ? err : changed_code;
    }
    source.copied = copied_state_of(after);
    return 0;
}

}  // namespace ondrel
