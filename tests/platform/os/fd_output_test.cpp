#include "platform/os/fd_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string read_available(int fd) {
    std::string got;
    char block[1 << 16];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) got.append(block, static_cast<std::size_t>(n));
    return got;
}

TEST(FdOutput, WhatIsWrittenLeavesWholeAtTheFlushAndNotBefore) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const UniqueFd read_end(ends[0]);
    const UniqueFd write_end(ends[1]);
    FdOutput out(write_end.get());
    // Larger than the C library's buffer, so a stream through it would have written part already.
    const std::string big(20000, 'x');
    out.stream() << "{\"event\":1}\n" << big << '\n';
    EXPECT_EQ(read_available(read_end.get()), "");
    out.stream().flush();
    EXPECT_TRUE(out.stream().good());
    EXPECT_EQ(read_available(read_end.get()), "{\"event\":1}\n" + big + "\n");
    out.stream() << "next\n" << std::flush;
    EXPECT_EQ(read_available(read_end.get()), "next\n");
}

TEST(FdOutput, AWriteTheSystemRefusesLeavesTheStreamFailed) {
    testing::TempDir dir;
    testing::write_file(dir / "a.txt", "a");
    const UniqueFd read_only(::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(read_only.valid());
    FdOutput out(read_only.get());
    out.stream() << "lost\n" << std::flush;
    EXPECT_TRUE(out.stream().bad());
}

}  // namespace
}  // namespace ondrel
