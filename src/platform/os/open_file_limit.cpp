/*
 * Makes a single attempt to lift the soft limit, which needs no privilege up to the hard one; a
 * failure leaves it as it was.
 */
#include "platform/os/open_file_limit.hpp"

#include <sys/resource.h>

#include <mutex>

namespace ondrel {

void raise_open_file_limit() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

}  // namespace ondrel
