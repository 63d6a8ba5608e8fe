/*
 * Serves byte ranges of an archive held in memory or read through a descriptor. Both read_at
 * versions test the whole range against the size first, so one that runs past the end is refused
 * before any byte is copied. For files, open() hands its descriptor to over(), which duplicates it
 * and records the size that later reads are checked against.
 */
#include "services/file_bank/zip/zip_source.hpp"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrel {

namespace {

bool range_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
    // Subtracting after the first test cannot wrap, while offset + length could: with size 100 and
    // offset 90, length 10 fits and 11 does not.
    return offset <= size && length <= size - offset;
}

}  // namespace

bool MemoryZipSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!range_fits(bytes_.size(), offset, out.size())) return false;
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
}

Result<FileZipSource> FileZipSource::open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    return over(fd.get());
}

Result<FileZipSource> FileZipSource::over(int opened) {
    UniqueFd fd(::fcntl(opened, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) return fail(AppError::from_errno(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(AppError::from_errno(errno));
    return FileZipSource(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

bool FileZipSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!range_fits(size_, offset, out.size())) return false;
    std::size_t got = 0;
    while (got < out.size()) {
        // pread takes an explicit position, so the file offset that the duplicate shares with the
        // caller's descriptor stays put.
        const ssize_t n = ::pread(fd_.get(), out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file shrank under us
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ondrel
