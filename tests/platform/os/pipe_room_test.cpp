/*
 * Checks that widen_pipe grows a pipe to at least the limit read from /proc/sys/fs/pipe-max-size,
 * and that a regular file or a bad descriptor can be passed to it without effect.
 */
#include "platform/os/pipe_room.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

TEST(PipeRoom, APipeGrowsToTheUsersLimitAndAFileIsLeftAlone) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd read_end(ends[0]);
    const UniqueFd write_end(ends[1]);
    const int before = ::fcntl(write_end.get(), F_GETPIPE_SZ);
    widen_pipe(write_end.get());
    const int after = ::fcntl(write_end.get(), F_GETPIPE_SZ);
    int limit = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%d", &limit) != 1) limit = 0;
        std::fclose(f);
    }
    // A limit that could not be read stays 0, below any pipe's size, so that case is skipped here
    // too.
    if (limit <= before) GTEST_SKIP() << "this system lets no user's pipe grow";
    EXPECT_GE(after, limit);
    // A whole answer of that size goes in without a reader.
    const std::string answer(static_cast<std::size_t>(after), 'x');
    ::fcntl(write_end.get(), F_SETFL, O_NONBLOCK);
    // The write end is non-blocking by now: with nobody reading, a pipe smaller than it reported
    // gives a short count here instead of hanging the test.
    EXPECT_EQ(::write(write_end.get(), answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));

    testing::TempDir dir;
    testing::write_file(dir / "out.txt", "x");
    const UniqueFd file(::open((dir / "out.txt").c_str(), O_WRONLY | O_CLOEXEC));
    widen_pipe(file.get());
    widen_pipe(-1);
    EXPECT_EQ(testing::read_file(dir / "out.txt"), "x");
}

}  // namespace
}  // namespace ondrel
