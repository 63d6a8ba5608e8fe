/*
 * Polls the file system until a path is seen present or absent, as the caller asks. Both public
 * checks run one loop and differ only in the wanted answer and the log texts. The loop ends on the
 * wanted answer, on a local absence, on the attempt limit or on the timeout, and all but the first
 * give false.
 */
#include "services/fs/operation_verification.hpp"

#include <fmt/format.h>

#include "base/log_enabled.hpp"
#include "base/log_target.hpp"
#include "base/text/lossy_path.hpp"
#include "services/fs/cloud_sync.hpp"

namespace ondrel {

namespace {

constexpr std::string_view kTarget = "fs::operation_verification";

// The texts are formatted at run time, so the compiler does not check them. Each must keep its
// argument order: error takes path, cause and attempt; verified takes path, attempt and
// milliseconds; exhausted takes attempts and path.
struct Wording {
    const char* error;
    const char* verified;
    const char* exhausted;
};

constexpr Wording kExists{"Error checking path existence: {} - {} (attempt {})",
                          "Verified path exists: {} (attempt {}, took {}ms)",
                          "Path does not exist after {} attempts: {}"};
constexpr Wording kGone{"Error checking path non-existence: {} - {} (attempt {})",
                        "Verified path does not exist: {} (attempt {}, took {}ms)",
                        "Path still exists after {} attempts: {}"};

bool verify(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env, bool want_present, const Wording& w) {
    const Presence wanted = want_present ? Presence::Yes : Presence::No;
    if (!config.verification_enabled) {
        // An error answers no either way: an unreadable path is never reported gone.
        return env.sys().presence(p).answer == wanted;
    }
    // The path's text only for a record that is written.
    const auto shown = [&p] { return text::path_to_string_lossy(p.shown()); };
    const bool debug = log_enabled(spdlog::level::debug);
    const auto start = env.clock().now();
    for (std::uint32_t n = 0; n < config.verification_attempts; ++n) {
        const auto answer = env.sys().presence(p);
        // An error settles nothing, even on a local path, so it uses up an attempt and the loop
        // goes on.
        if (answer.answer == Presence::Error) {
            log_warn(kTarget, fmt::format(fmt::runtime(w.error), shown(), answer.error_text, n + 1));
        } else if (answer.answer == wanted) {
            if (debug) log_debug(kTarget, fmt::format(fmt::runtime(w.verified), shown(), n + 1, env.elapsed_ms(start)));
            return true;
        } else if (want_present && n == 0 && known_local(p, config, env)) {
            // A local file system shows an entry at once; only network and cloud paths may lag behind.
            if (debug) log_debug(kTarget, fmt::format(fmt::runtime(w.exhausted), n + 1, shown()));
            // Applies only to a wanted presence. An entry that should be gone but is still seen is
            // polled to the limit on local paths too.
            return false;
        }
        // No pause after the last check, since nothing would follow it.
        if (n + 1 < config.verification_attempts) env.sleep_ms(config.verification_delay_ms);
        const auto elapsed = env.elapsed_ms(start);
        // Elapsed time includes the checks themselves. The default pauses add up to 4 x 100 ms,
        // far below 5000 ms, so the timeout is there for slow queries.
        if (elapsed > config.verification_timeout_ms) {
            log_warn(kTarget, fmt::format("Verification timeout for path: {} (after {}ms)", shown(), elapsed));
            return false;
        }
    }
    // Zero attempts also end here, with false and no query made.
    log_debug(kTarget, fmt::format(fmt::runtime(w.exhausted), config.verification_attempts, shown()));
    return false;
}

}  // namespace

bool known_local(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    // With detection off the answer is false, so an absence is then polled in full even on a local
    // disk.
    return config.detect_network_paths && !is_network_path_on(p, env);
}

bool verify_path_exists(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    return verify(p, config, env, true, kExists);
}

bool verify_path_not_exists(const FsEntry& p, const FsOperationConfig& config, const FsEnv& env) {
    return verify(p, config, env, false, kGone);
}

}  // namespace ondrel
