// Runs a command and writes what it cost to descriptor 3: "seconds cpu_seconds peak_kib exit_code".
//
//   measured_exec PROGRAM [ARGS...]
//
// A process's peak resident size counts the memory of the process it was forked from (the kernel carries
// the high-water mark across exec), so a benchmark that forks its runs directly reads its own size as
// every run's floor. This program is small and links nothing but the C library: the command is forked
// from it, and its peak is the command's own.

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 127;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(3);
        ::execvp(argv[1], argv + 1);
        ::_exit(127);
    }
    if (pid < 0) return 127;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%.6f %.6f %ld %d\n", seconds, cpu, usage.ru_maxrss, code);
    if (n > 0) (void)::write(3, line, static_cast<size_t>(n));
    return 0;
}
