#pragma once
// The retry of a failing file-system call: every failure is repeated, with a pause of 100 ms doubling up
// to 2000 ms, raised to at least 500 ms after a sharing or lock violation. Pauses go through the clock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/app_error.hpp"
#include "platform/fs/file_status.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel {

template <class T>
struct Retried {
    T value;
    std::uint32_t retry_count = 0;
};
template <>
struct Retried<void> {
    std::uint32_t retry_count = 0;
};

// Io or FileSystem whose message names a sharing/lock violation (or a busy file).
bool is_sharing_violation(const AppError& e);
// The pause after failed attempt n (counted from 0).
std::uint64_t retry_pause_ms(const FsOperationConfig& config, std::uint32_t attempt, bool sharing_violation);

namespace retry_detail {
void log_success_after_retries(std::string_view label, std::uint32_t n, std::uint64_t ms);
// Logs the failure and pauses; false when no further attempt follows.
bool after_failure(std::string_view label, const FsOperationConfig& config, const FsEnv& env, std::uint32_t n,
                   const AppError& e);
void log_gave_up(std::string_view label, const FsOperationConfig& config, std::uint64_t ms, const AppError& e);
}  // namespace retry_detail

// `op` is called again for each attempt and answers Result<T>. Answers the value with the number of the
// attempt that succeeded (0 for the first), or the last attempt's error. `label` is a text, or a callable
// that makes it: then the text is made only when a record needs it.
template <class L, class F>
auto with_io_retry(const L& label, const FsOperationConfig& config, const FsEnv& env, F&& op)
    -> Result<Retried<typename std::invoke_result_t<F&>::value_type>> {
    using T = typename std::invoke_result_t<F&>::value_type;
    std::optional<std::string> made;
    const auto text = [&]() -> std::string_view {
        if constexpr (std::is_invocable_v<const L&>) {
            if (!made) made = label();
            return *made;
        } else {
            return std::string_view(label);
        }
    };
    const auto start = env.clock().now();
    for (std::uint32_t n = 0;; ++n) {
        auto outcome = op();
        if (outcome) {
            if (n > 0) retry_detail::log_success_after_retries(text(), n, env.elapsed_ms(start));
            if constexpr (std::is_void_v<T>) {
                return Retried<void>{n};
            } else {
                return Retried<T>{std::move(*outcome), n};
            }
        }
        if (!retry_detail::after_failure(text(), config, env, n, outcome.error())) {
            retry_detail::log_gave_up(text(), config, env.elapsed_ms(start), outcome.error());
            return fail(std::move(outcome.error()));
        }
    }
}

// A failed read of `p` as the read routines report it: FileSystem "Failed to read {path}: {text}".
AppError read_failure(const std::filesystem::path& p, const AppError& io);

// The read routines: one call under the retry; failures are FileSystem errors naming the path.
Result<std::string> read_with_retry(const std::filesystem::path& p, const FsOperationConfig& config, const FsEnv& env);
// A missing path fails at once; other failures are retried.
Result<FileMeta> metadata_with_retry(const std::filesystem::path& p, const FsOperationConfig& config, const FsEnv& env);
Result<std::vector<std::filesystem::directory_entry>> read_dir_with_retry(const std::filesystem::path& p,
                                                                          const FsOperationConfig& config,
                                                                          const FsEnv& env);
// Text that is not valid UTF-8 is a failed read.
Result<std::string> read_to_string_with_retry(const std::filesystem::path& p, const FsOperationConfig& config,
                                              const FsEnv& env);

}  // namespace ondrel
