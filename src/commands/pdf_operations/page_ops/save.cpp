/*
 * Writes a result into a temporary file in the destination's folder, sets its mode, syncs it to
 * disk and only then gives it its final name. Staying in that folder lets the last step be a
 * rename or a hard link instead of another copy. TempFile owns the descriptor and the temporary
 * name, so an early return cleans up both through its destructor. A name that is taken by
 * publishing time is left alone, and the target is asked for another one.
 */
#include "commands/pdf_operations/page_ops/save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "platform/fs/regular_file.hpp"
#include "platform/random/uuid.hpp"

namespace ondrel::pdf {

namespace {

namespace fs = std::filesystem;

// The creation mask, read without changing it (umask() would race with other threads).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel prints the mask in octal, hence base 8: "0022" becomes 022, which is 18 in
        // decimal.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    // Assumed when the status file cannot be opened or has no such line.
    return 022;
}

// A new file ".tmp" + 6 random characters in a folder, removed unless it was published.
class TempFile {
public:
    // O_EXCL makes the open fail when the name exists, so a file that is already there is never
    // opened or truncated. Only that collision leads to another name, up to 16 times; other errors
    // return at once. Mode 0600 applies until finish_file sets the final one.
    static Result<TempFile> create_in(const fs::path& folder) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string id = new_uuid_v4();
            fs::path candidate = folder / (".tmp" + id.substr(0, 6));
            const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) return TempFile(std::move(candidate), fd);
            if (errno != EEXIST) return fail(AppError::from_errno(errno));
        }
        return fail(AppError::from_errno(EEXIST));
    }
    // Ownership moves whole: the source keeps neither descriptor nor name. The explicit clear
    // matters because a moved-from path need not be empty, and the source's destructor would then
    // unlink the file.
    TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
        other.path_.clear();
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        close();
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    const fs::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Hands the descriptor to a caller that closes it (a FILE*).
    int release_fd() { return std::exchange(fd_, -1); }
    // Can be called repeatedly: the descriptor becomes -1, so the destructor's own call then does
    // nothing.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void forget() { path_.clear(); }

private:
    TempFile(fs::path p, int fd) : path_(std::move(p)), fd_(fd) {}
    fs::path path_;
    int fd_ = -1;
};

fs::path folder_of(const fs::path& output) {
    // A bare "out.pdf" has no parent path, and an empty folder name could not be created, so the
    // current directory stands in.
    return output.has_parent_path() ? output.parent_path() : fs::path(".");
}

Status ensure_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(AppError::io(os_error_text(ec.value())));
    return {};
}

// Output files get the usual mode of new files rather than the temporary file's 0600.
Status finish_file(int fd) {
    // With a mask of 022 this gives 0666 & ~022 = 0644. fchmod sets the mode exactly, without
    // applying the mask itself, which is why it is applied here.
    if (::fchmod(fd, 0666 & ~current_umask()) != 0) return fail(AppError::from_errno(errno));
    if (::fsync(fd) != 0) return fail(AppError::from_errno(errno));
    return {};
}

// Links the finished temporary file in under `target`, or under the next free suffixed name when the
// target is taken by then; nothing that exists is ever replaced.
Result<fs::path> publish(TempFile& temp, const OutputTarget& target) {
    fs::path candidate = target.path;
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            // The rename has used up the temporary name, so the destructor must not try to unlink
            // it.
            temp.forget();
            return candidate;
        }
        int err = errno;
        // After a successful link the data has two names. The TempFile keeps its path here on
        // purpose, so that its destructor removes the temporary name and leaves the published one.
        if (err == EINVAL || err == ENOSYS) {
            // No exchange-free rename on this file system: a hard link never replaces either.
            if (::link(temp.path().c_str(), candidate.c_str()) == 0) return candidate;
            err = errno;
        }
        if (err != EEXIST) return fail(AppError::from_errno(err));
        if (!target.next_free_name) return fail(AppError::from_errno(err));
        // Each round passes the original target, not the candidate that was just refused.
        auto next = target.next_free_name(target.path);
        if (!next) return fail(next.error());
        candidate = *next;
    }
    return fail(AppError::from_errno(EEXIST));
}

}  // namespace

Result<fs::path> save_document_atomically(QPDF& doc, const OutputTarget& output, const WriterSettings& settings) {
    const fs::path folder = folder_of(output.path);
    if (auto ok = ensure_folder(folder); !ok) return fail(ok.error());
    auto temp = TempFile::create_in(folder);
    if (!temp) return fail(temp.error());

    FILE* file = ::fdopen(temp->fd(), "wb");
    if (file == nullptr) return fail(AppError::from_errno(errno));
    // Released only once fdopen has succeeded: until then TempFile still closes the descriptor,
    // afterwards the FILE* does, and it must be closed just once.
    temp->release_fd();
    try {
        QPDFWriter writer(doc);
        // The path only labels the output in qpdf's messages. With false, qpdf leaves the stream
        // open, so each exit below closes it.
        writer.setOutputFile(temp->path().c_str(), file, false);
        if (settings) settings(writer);
        writer.write();
    } catch (const std::exception& e) {
        std::fclose(file);
        return fail(AppError::file_system(e.what()));
    }
    // The buffer has to reach the kernel before finish_file syncs, since fsync knows nothing of
    // stdio's buffer. errno is saved before fclose can overwrite it.
    if (std::fflush(file) != 0) {
        const int err = errno;
        std::fclose(file);
        return fail(AppError::file_system(os_error_text(err)));
    }
    if (auto ok = finish_file(::fileno(file)); !ok) {
        std::fclose(file);
        return fail(ok.error());
    }
    if (std::fclose(file) != 0) return fail(AppError::file_system(os_error_text(errno)));
    return publish(*temp, output);
}

Result<fs::path> copy_file_atomically(const fs::path& source, const OutputTarget& output) {
    const fs::path folder = folder_of(output.path);
    if (auto ok = ensure_folder(folder); !ok) return fail(ok.error());
    auto temp = TempFile::create_in(folder);
    if (!temp) return fail(temp.error());

    auto opened = open_regular_file(source);
    if (!opened) return fail(opened.error());
    // From here on a plain descriptor with no owner, so each way out of the loop has to close it.
    const int in = opened->release();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(in);
            return fail(AppError::from_errno(err));
        }
        ssize_t done = 0;
        // write may accept less than asked: if 40,000 of 65,536 bytes go out, the next turn sends
        // the remaining 25,536 from buffer + 40000.
        while (done < n) {
            const ssize_t w = ::write(temp->fd(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                ::close(in);
                return fail(AppError::from_errno(err));
            }
            done += w;
        }
    }
    ::close(in);
    if (auto ok = finish_file(temp->fd()); !ok) return fail(ok.error());
    temp->close();
    return publish(*temp, output);
}

}  // namespace ondrel::pdf
