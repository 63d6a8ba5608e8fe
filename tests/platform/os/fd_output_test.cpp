#include "platform/os/fd_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// The output is a file, read back whole after each step: what has reached the system so far.
struct FileOutput {
    testing::TempDir dir;
    UniqueFd fd{::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    FdOutput out{fd.get()};

    std::string written() const { return testing::read_file(dir / "out"); }
};

TEST(FdOutput, WhatIsWrittenLeavesAtTheFlushAndALargePieceAtOnce) {
    FileOutput f;
    ASSERT_TRUE(f.fd.valid());
    // Larger than the C library's buffer, so a stream through it would have written part already.
    const std::string line(20000, 'x');
    f.out.stream() << "{\"event\":1}\n" << line << '\n';
    EXPECT_EQ(f.written(), "");
    f.out.stream().flush();
    EXPECT_TRUE(f.out.stream().good());
    std::string expected = "{\"event\":1}\n" + line + "\n";
    EXPECT_EQ(f.written(), expected);
    // A piece as large as an answer of many steps leaves at once, after what was held before it.
    const std::string answer(200000, 'a');
    f.out.stream() << "held\n";
    f.out.stream().write(answer.data(), static_cast<std::streamsize>(answer.size()));
    expected += "held\n" + answer;
    EXPECT_EQ(f.written(), expected);
    f.out.stream() << "\nnext\n";
    EXPECT_EQ(f.written(), expected);
    f.out.stream().flush();
    EXPECT_EQ(f.written(), expected + "\nnext\n");
}

TEST(FdOutput, AWriteTheSystemRefusesLeavesTheStreamFailed) {
    testing::TempDir dir;
    testing::write_file(dir / "a.txt", "a");
    const std::string answer(100000, 'a');
    for (const bool large : {false, true}) {
        const UniqueFd read_only(::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(read_only.valid());
        FdOutput out(read_only.get());
        if (large) {
            out.stream().write(answer.data(), static_cast<std::streamsize>(answer.size()));
        } else {
            out.stream() << "lost\n" << std::flush;
        }
        EXPECT_TRUE(out.stream().bad()) << large;
    }
}

}  // namespace
}  // namespace ondrel
