#include "platform/fs/lease_probe.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace ondrel
