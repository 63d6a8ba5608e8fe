#include "platform/shell/gtk/script_engine_signal.hpp"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <spdlog/spdlog.h>

#include "platform/os/errno_keeping_handler.hpp"

namespace ondrel::gtk {

int script_engine_suspend_signal() {
    // Read, not set: the engine reports every JSC_ variable it does not know as an invalid option on the
    // terminal of each of its processes.
    if (const char* value = std::getenv("JSC_SIGNAL_FOR_GC"); value != nullptr && *value != '\0') {
        char* end = nullptr;
        const long number = std::strtol(value, &end, 10);
        if (*end == '\0' && number > 0 && number < NSIG) return static_cast<int>(number);
    }
    return SIGUSR1;
}

void keep_errno_across_script_engine_suspension() {
    const int signal = script_engine_suspend_signal();
    switch (keep_errno_around_handler(signal)) {
        case HandlerWrap::wrapped:
        case HandlerWrap::already_wrapped: return;
        case HandlerWrap::not_installed:
            spdlog::warn("the script engine installed no handler for signal {}: errno is not guarded", signal);
            return;
        case HandlerWrap::not_siginfo:
            spdlog::warn("the handler of signal {} is not the script engine's: errno is not guarded", signal);
            return;
        case HandlerWrap::failed:
            spdlog::warn("the handler of signal {} could not be wrapped: errno is not guarded", signal);
            return;
    }
}

}  // namespace ondrel::gtk
