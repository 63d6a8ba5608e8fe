#include "platform/fs/lease_probe.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

TEST(LeaseProbe, AnotherProgramOpeningAProbedFileDoesNotEndThisOne) {
    testing::TempDir dir;
    const auto file = dir / "a.pdf";
    testing::write_file(file, "x");
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(probe_write_lease_fd(fd), ExclusiveProbe::Free);

    // Another program opens the file while the probe's lease is still on it: the kernel breaks the lease
    // and sends its holder, this process, the notice.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(fd);  // the probe's own descriptor, which would keep the lease for as long as it is open
        const int other = ::open(file.c_str(), O_RDONLY);
        ::_exit(other >= 0 ? 0 : 1);
    }
    // The break has begun once the lease reads as the kind it is to be given up for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::fcntl(fd, F_GETLEASE) == F_WRLCK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(::fcntl(fd, F_GETLEASE), F_WRLCK);
    ::close(fd);

    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Still here, and the file is free again.
    EXPECT_EQ(probe_write_lease(file), ExclusiveProbe::Free);
}

// A program started after a probe gets SIGIO with its default action, as it would from any other parent.
TEST(LeaseProbe, AProgramStartedAfterAProbeGetsSigioAtItsDefault) {
    testing::TempDir dir;
    const auto file = dir / "a.pdf";
    testing::write_file(file, "x");
    ASSERT_EQ(probe_write_lease(file), ExclusiveProbe::Free);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", "grep '^SigIgn:' /proc/self/status", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;

    // "SigIgn:\t<hex mask>": bit SIGIO - 1 set means the started program would ignore the signal.
    const auto tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos) << text;
    const unsigned long long ignored = std::stoull(text.substr(tab + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGIO - 1)), 0ULL) << text;
}

}  // namespace
}  // namespace ondrel
