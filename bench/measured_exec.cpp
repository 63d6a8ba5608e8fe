// Runs a command and writes what it cost to descriptor 3:
// "seconds cpu_seconds peak_kib exit_code sync_seconds".
//
//   measured_exec [--sync-after DIR] PROGRAM [ARGS...]
//
// A process's peak resident size counts the memory of the process it was forked from (the kernel carries
// the high-water mark across exec), so a benchmark that forks its runs directly reads its own size as
// every run's floor. This program is small and links nothing but the C library: the command is forked
// from it, and its peak is the command's own.
//
// --sync-after DIR: once the command has exited, every regular file directly in DIR is synced to the
// disk, as a user of a command that does not sync its outputs would make them last; sync_seconds is what
// that took (not part of seconds), 0 without the option.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

double now_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Syncs the regular files directly in `dir`; false when one of them could not be opened or synced.
bool sync_files_in(const char* dir) {
    const int dfd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    DIR* d = ::fdopendir(dfd);
    if (d == nullptr) {
        ::close(dfd);
        return false;
    }
    bool ok = true;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_type != DT_REG) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) ok = false;
        if (fd >= 0) ::close(fd);
    }
    ::closedir(d);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* sync_dir = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--sync-after") == 0) {
        sync_dir = argv[2];
        first = 3;
    }
    if (argc <= first) return 127;
    const double start = now_seconds();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(3);
        ::execvp(argv[first], argv + first);
        ::_exit(127);
    }
    if (pid < 0) return 127;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double seconds = now_seconds() - start;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    double sync_seconds = 0;
    if (sync_dir != nullptr) {
        const double sync_start = now_seconds();
        if (!sync_files_in(sync_dir) && code == 0) code = 126;
        sync_seconds = now_seconds() - sync_start;
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char line[160];
    const int n =
        std::snprintf(line, sizeof line, "%.6f %.6f %ld %d %.6f\n", seconds, cpu, usage.ru_maxrss, code, sync_seconds);
    if (n > 0) (void)::write(3, line, static_cast<size_t>(n));
    return 0;
}
