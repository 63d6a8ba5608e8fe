#include "platform/fs/mapped_windows.hpp"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace ondrel {

namespace {

// Set while this thread reads a mapped window: a bus error then returns to the read instead of killing us.
thread_local sigjmp_buf* t_bus_error_exit = nullptr;
struct sigaction g_previous_bus_action {};

void on_bus_error(int sig, siginfo_t* info, void* context) {
    if (t_bus_error_exit != nullptr) siglongjmp(*t_bus_error_exit, 1);
    // Not one of our reads: behave as before we were installed.
    if ((g_previous_bus_action.sa_flags & SA_SIGINFO) != 0 && g_previous_bus_action.sa_sigaction != nullptr) {
        g_previous_bus_action.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous_bus_action.sa_handler != SIG_DFL && g_previous_bus_action.sa_handler != SIG_IGN &&
        g_previous_bus_action.sa_handler != nullptr) {
        g_previous_bus_action.sa_handler(sig);
        return;
    }
    // Default action: the faulting access runs again and ends the process as it would have.
    ::signal(sig, SIG_DFL);
}

void install_bus_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous_bus_action);
    });
}

}  // namespace

namespace {

struct MappingState {
    void* volatile mapped = nullptr;
    volatile std::size_t mapped_length = 0;
    volatile bool handed_over = false;
};

// The loop lives apart from the jump target, so none of its variables is live across the jump.
MappedRead map_and_consume(int fd, std::uint64_t size, std::size_t window, sigjmp_buf& exit_on_bus_error,
                           const std::function<void(std::span<const std::uint8_t>)>& consume, MappingState& state) {
    for (std::uint64_t offset = 0; offset < size; offset += window) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(window, size - offset));
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(offset));
        if (p == MAP_FAILED) return state.handed_over ? MappedRead::Faulted : MappedRead::Unavailable;
        state.mapped_length = length;
        state.mapped = p;
        t_bus_error_exit = &exit_on_bus_error;
        consume(std::span(static_cast<const std::uint8_t*>(p), length));
        t_bus_error_exit = nullptr;
        state.handed_over = true;
        state.mapped = nullptr;
        ::munmap(p, length);
    }
    return MappedRead::Done;
}

}  // namespace

MappedRead read_mapped_windows(int fd, std::uint64_t size,
                               const std::function<void(std::span<const std::uint8_t>)>& consume,
                               std::size_t requested_window) {
    install_bus_error_handler();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t window = std::max(page, requested_window / page * page);

    // Read again after a jump back from the signal handler.
    MappingState state;
    sigjmp_buf exit_on_bus_error;
    if (sigsetjmp(exit_on_bus_error, 1) != 0) {
        t_bus_error_exit = nullptr;
        if (state.mapped != nullptr) ::munmap(state.mapped, state.mapped_length);
        return MappedRead::Faulted;
    }
    return map_and_consume(fd, size, window, exit_on_bus_error, consume, state);
}

}  // namespace ondrel
