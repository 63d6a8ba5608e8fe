#include "commands/file_bank/simple_text/ingest_read.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "base/text/lossy_path.hpp"
#include "platform/fs/regular_file.hpp"
#include "services/fs/io_retry.hpp"

namespace ondrel {

namespace {

AppError too_large(const std::filesystem::path& path) {
    return read_failure(path, AppError::io(ingest_size_limit_text()));
}

bool above_cap(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxIngestTextBytes;
}

// One attempt: the whole file from its first byte, read through the descriptor opened before.
Result<std::string> read_once(int fd, const std::filesystem::path& path) {
    constexpr std::uint64_t max_bytes = kMaxIngestTextBytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(read_failure(path, AppError::from_errno(errno)));
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large(path));
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(read_failure(path, AppError::from_errno(errno)));
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same cap.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return fail(too_large(path));
        out.append(buffer, static_cast<std::size_t>(n));
    }
    if (!text::is_valid_utf8(out)) {
        return fail(read_failure(path, AppError::io("stream did not contain valid UTF-8")));
    }
    return out;
}

}  // namespace

std::string ingest_size_limit_text() {
    return fmt::format("file is larger than {} MiB, the limit of plain-text ingest", kMaxIngestTextBytes >> 20);
}

Result<std::string> read_text_for_ingest(const FsEntry& entry, const FsOperationConfig& config, const FsEnv& env) {
    const std::filesystem::path& path = entry.shown();
    // The file is opened once, below the folder it was checked in; every attempt reads that descriptor,
    // so a folder swapped for a link while a read is retried cannot hand over another file's text.
    std::optional<UniqueFd> file;
    if (auto first = open_regular_file(entry)) {
        // A file known to be too large is refused at once: no attempt would ever succeed.
        if (above_cap(first->get())) return fail(too_large(path));
        file = std::move(*first);
    }
    auto r =
        with_io_retry("read_to_string " + text::path_to_string_lossy(path), config, env, [&]() -> Result<std::string> {
            if (!file) {
                auto opened = open_regular_file(entry);
                if (!opened) return fail(read_failure(path, opened.error()));
                file = std::move(*opened);
            }
            return read_once(file->get(), path);
        });
    if (!r) return fail(r.error());
    return std::move(r->value);
}

}  // namespace ondrel
