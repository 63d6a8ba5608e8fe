/*
 * Holds the policy of the retry loop and the read routines that run under it. The loop in the
 * header calls an operation, hands each failure to after_failure, which logs, picks the pause and
 * sleeps, and stops when that answers false. The read routines turn a system error into a
 * FileSystem error naming the path before the loop sees it. The original text has to stay in that
 * message, since sharing violations are recognized by wording alone.
 */
#include "services/fs/io_retry.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

namespace {
constexpr std::string_view kTarget = "fs::io_retry";

std::string show(const std::filesystem::path& p) { return text::path_to_string_lossy(p); }
}  // namespace

// The closing parenthesis in the last two needles keeps code 16 from matching 160.
bool is_sharing_violation(const AppError& e) {
    if (e.kind() != AppErrorKind::Io && e.kind() != AppErrorKind::FileSystem) return false;
    const std::string& m = e.message();
    // The Windows codes and wording as the messages carry them; EBUSY and ETXTBSY are Linux's busy files.
    for (const char* needle :
         {"os error 32", "os error 33", "being used by another process", "(os error 16)", "(os error 26)"}) {
        if (m.find(needle) != std::string::npos) return true;
    }
    return false;
}

// With an initial delay of 100 and a maximum of 2000, attempts 0 to 5 give 100, 200, 400, 800,
// 1600 and 2000. After a sharing violation the first three become 500 and the rest stay.
std::uint64_t retry_pause_ms(const FsOperationConfig& config, std::uint32_t attempt, bool sharing_violation) {
    std::uint64_t pause = config.retry_initial_delay_ms;
    for (std::uint32_t i = 0; i < attempt && pause < config.retry_max_delay_ms; ++i) {
        // Saturates instead of wrapping, since a wrapped value would turn a long pause into a
        // short one.
        pause = pause > UINT64_MAX / 2 ? UINT64_MAX : pause * 2;
    }
    pause = std::min(pause, config.retry_max_delay_ms);
    // Applied after the cap, so a sharing violation waits 500 ms even when the configured maximum
    // is lower.
    if (sharing_violation && pause <= 500) pause = 500;
    return pause;
}

namespace retry_detail {

void log_success_after_retries(std::string_view label, std::uint32_t n, std::uint64_t ms) {
    log_info(kTarget, fmt::format("{} succeeded after {} retries (took {}ms)", label, n, ms));
}

bool after_failure(std::string_view label, const FsOperationConfig& config, const FsEnv& env, std::uint32_t n,
                   const AppError& e) {
    const bool sharing = is_sharing_violation(e);
    if (sharing) {
        log_warn(kTarget, fmt::format("{} hit sharing violation (attempt {}) \u2014 likely cloud sync contention: {}",
                                      label, n + 1, e.display()));
    } else {
        log_warn(kTarget, fmt::format("{} failed (attempt {}): {}", label, n + 1, e.display()));
    }
    // `n` counts from 0, so a maximum of 3 allows four calls with three pauses between them. The
    // last failure is logged above but not followed by a pause.
    if (n >= config.retry_max_attempts) return false;
    const auto pause = retry_pause_ms(config, n, sharing);
    log_debug(kTarget, fmt::format("Retrying {} in {}...", label, duration_notation(pause)));
    env.sleep_ms(pause);
    return true;
}

void log_gave_up(std::string_view label, const FsOperationConfig& config, std::uint64_t ms, const AppError& e) {
    // Widened before adding one, so a 32-bit maximum cannot wrap to 0 in the record.
    log_error(kTarget, fmt::format("{} failed after {} attempts (took {}ms): {}", label,
                                   static_cast<std::uint64_t>(config.retry_max_attempts) + 1, ms, e.display()));
}

}  // namespace retry_detail

namespace {

// Reads until end of file without asking for the size first, so a file that grows or reports no
// size is still read to its end. An interrupted read is repeated; another error discards what was
// gathered.
Result<std::string> read_whole_file(const std::filesystem::path& p) {
    const UniqueFd file(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) return fail(AppError::from_errno(errno));
    const int fd = file.get();
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        if (n == 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// `err_out` is written only when the path is empty or stat fails. If metadata() fails after that,
// it keeps the caller's 0, which the caller takes as a failure worth retrying.
Result<FileMeta> stat_once(const std::filesystem::path& p, int* err_out) {
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) {
        *err_out = p.empty() ? ENOENT : errno;
        return fail(AppError::from_errno(*err_out));
    }
    return metadata(p);
}

}  // namespace

AppError read_failure(const std::filesystem::path& p, const AppError& io) {
    return AppError::file_system(fmt::format("Failed to read {}: {}", show(p), io.message()));
}

Result<std::string> read_with_retry(const std::filesystem::path& p, const FsOperationConfig& config, const FsEnv& env) {
    auto r = with_io_retry("read " + show(p), config, env, [&]() -> Result<std::string> {
        auto bytes = read_whole_file(p);
        if (!bytes) return fail(read_failure(p, bytes.error()));
        return bytes;
    });
    if (!r) return fail(r.error());
    return std::move(r->value);
}

Result<FileMeta> metadata_with_retry(const std::filesystem::path& p, const FsOperationConfig& config,
                                     const FsEnv& env) {
    auto failure = [&](const AppError& io) {
        return AppError::file_system(fmt::format("Failed to get metadata for {}: {}", show(p), io.message()));
    };
    int err = 0;
    auto first = stat_once(p, &err);
    if (first) return first;
    // An absent path is an answer, not a passing fault, so it costs no pauses. This first look is
    // outside the retry's count, and a path that vanishes later, during the retry, is repeated
    // like other failures.
    if (err == ENOENT || err == ENOTDIR) return fail(failure(first.error()));
    auto r = with_io_retry("metadata " + show(p), config, env, [&]() -> Result<FileMeta> {
        auto m = metadata(p);
        if (!m) return fail(failure(m.error()));
        return m;
    });
    if (!r) return fail(r.error());
    return r->value;
}

Result<std::vector<std::filesystem::directory_entry>> read_dir_with_retry(const std::filesystem::path& p,
                                                                          const FsOperationConfig& config,
                                                                          const FsEnv& env) {
    using Listing = std::vector<std::filesystem::directory_entry>;
    auto r = with_io_retry("read_dir " + show(p), config, env, [&]() -> Result<Listing> {
        std::error_code ec;
        Listing out;
        std::filesystem::directory_iterator it(p, ec), end;
        // A failed step sets `ec` and ends the loop, so the check after it is what keeps a partial
        // listing from passing as complete. Each attempt starts with a new list, so no entry is
        // repeated after a retry.
        for (; !ec && it != end; it.increment(ec)) out.push_back(*it);
        if (ec) {
            return fail(AppError::file_system(
                fmt::format("Failed to read directory {}: {}", show(p), os_error_text(ec.value()))));
        }
        return out;
    });
    if (!r) return fail(r.error());
    return std::move(r->value);
}

Result<std::string> read_to_string_with_retry(const std::filesystem::path& p, const FsOperationConfig& config,
                                              const FsEnv& env) {
    auto r = with_io_retry("read_to_string " + show(p), config, env, [&]() -> Result<std::string> {
        auto bytes = read_whole_file(p);
        if (!bytes) return fail(read_failure(p, bytes.error()));
        // Checked inside the attempt, so invalid text is read again: a file caught halfway through
        // a write can still succeed, while one that stays invalid uses up all attempts and their
        // pauses.
        if (!text::is_valid_utf8(*bytes)) {
            return fail(
                AppError::file_system(fmt::format("Failed to read {}: stream did not contain valid UTF-8", show(p))));
        }
        return bytes;
    });
    if (!r) return fail(r.error());
    return std::move(r->value);
}

}  // namespace ondrel
