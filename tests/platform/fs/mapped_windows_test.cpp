/*
 * Checks that read_mapped_windows hands a file's bytes to a callback in order, in pieces no larger
 * than the given window, and that its result tells how the read ended. The tests pass a small
 * window so that short files already span several pieces. Besides whole reads they cover a file
 * cut short from inside the callback and a descriptor that cannot be mapped.
 */
#include "platform/fs/mapped_windows.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// A mapping has to start at a multiple of the page size, and with 4096-byte pages each multiple of
// this window does.
constexpr std::size_t kWindow = 4 * 4096;

std::string numbered_bytes(std::size_t n) {
    std::string out(n, '\0');
    // The pattern repeats every 251 bytes, which does not divide the window: 16384 leaves a
    // remainder of 69. Neighbouring windows therefore differ, and a swapped or repeated one shows.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131) % 251);
    return out;
}

TEST(MappedWindows, HandsOverEveryByteInOrder) {
    testing::TempDir dir;
    for (const std::size_t size : {std::size_t{1}, kWindow - 1, kWindow, kWindow + 1, 3 * kWindow + 123}) {
        const std::string bytes = numbered_bytes(size);
        testing::write_file(dir / "f", bytes);
        UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        std::string seen;
        std::size_t windows = 0;
        const auto read = read_mapped_windows(
            fd.get(), size,
            [&](std::span<const std::uint8_t> w) {
                ++windows;
                EXPECT_LE(w.size(), kWindow);
                seen.append(reinterpret_cast<const char*>(w.data()), w.size());
            },
            kWindow);
        EXPECT_EQ(read, MappedRead::Done) << size;
        EXPECT_EQ(seen, bytes) << size;
        // The size is rounded up to whole windows: 3 * 16384 + 123 bytes make four calls, the last
        // with 123 bytes.
        EXPECT_EQ(windows, (size + kWindow - 1) / kWindow) << size;
    }
}

// Another program cuts the file short while it is read: the read ends as Faulted, and the process lives on.
TEST(MappedWindows, AFileTruncatedDuringTheReadFaultsInsteadOfKillingTheProcess) {
    testing::TempDir dir;
    testing::write_file(dir / "f", numbered_bytes(3 * kWindow));
    UniqueFd fd(::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    std::size_t windows = 0;
    unsigned sum = 0;
    const auto read = read_mapped_windows(
        fd.get(), 3 * kWindow,
        [&](std::span<const std::uint8_t> w) {
            // Counted before the bytes are touched, so the call that faults is included in the
            // total.
            const std::size_t call = ++windows;
            // Reading the bytes is what faults; a mapping past the end of the file does no harm
            // until it is touched.
            sum = std::accumulate(w.begin(), w.end(), sum);
            if (call == 1) {
                ASSERT_EQ(::ftruncate(fd.get(), 0), 0);
            }
        },
        kWindow);
    EXPECT_EQ(read, MappedRead::Faulted);
    // The first window was summed before the cut, the second faulted, and the third was not handed
    // over.
    EXPECT_EQ(windows, 2u);
    // A later read of a whole file still works on this thread.
    testing::write_file(dir / "g", numbered_bytes(kWindow));
    UniqueFd g(::open((dir / "g").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(read_mapped_windows(g.get(), kWindow, [](std::span<const std::uint8_t>) {}, kWindow), MappedRead::Done);
}

TEST(MappedWindows, WhatCannotBeMappedIsLeftToReads) {
    // A pipe has no file contents to map, so the answer is Unavailable, which is distinct from a
    // fault during the read.
    UniqueFd pipe_ends[2];
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    pipe_ends[0] = UniqueFd(fds[0]);
    pipe_ends[1] = UniqueFd(fds[1]);
    EXPECT_EQ(read_mapped_windows(pipe_ends[0].get(), kWindow, [](std::span<const std::uint8_t>) {}, kWindow),
              MappedRead::Unavailable);
}

}  // namespace
}  // namespace ondrel
