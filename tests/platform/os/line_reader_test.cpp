/*
 * Feeds a line reader from files and from a pipe and collects the lines until it has no more. next
 * gives false both at the end of the input and on a read error, so error() has to be asked
 * afterwards to tell them apart: 0 for the end, an errno otherwise. The reader works on a
 * descriptor that the test owns and keeps open while reading.
 */
#include "platform/os/line_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// The same string is handed to next each time, so every line is copied out before the next call
// fills it again.
std::vector<std::string> all_lines(LineReader& reader) {
    std::vector<std::string> out;
    for (std::string line; reader.next(line);) out.push_back(line);
    return out;
}

TEST(LineReader, SplitsTheInputAtEachNewlineWhateverTheBlockSize) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t block;
        std::vector<std::string> lines;
    };
    // 70,000 bytes are more than the 65,536 of the block used with it, so this line has to be put
    // together from more than one read.
    const std::string longer(70'000, 'x');
    // With a block of 4, "abcdefghij\nk" comes as "abcd", "efgh" and "ij\nk", and the first line
    // is joined from three blocks. With 3, "ab\ncd\n" ends each block on its newline, which must
    // not add an empty line.
    const std::vector<Case> cases = {
        {"two lines", "a\nb\n", 64, {"a", "b"}},
        {"last line without newline", "a\nbc", 64, {"a", "bc"}},
        {"empty lines kept", "\n\nz\n", 64, {"", "", "z"}},
        {"carriage return kept", "a\r\nb", 64, {"a\r", "b"}},
        {"nothing", "", 64, {}},
        {"line longer than the block", "abcdefghij\nk", 4, {"abcdefghij", "k"}},
        {"newline at a block's end", "ab\ncd\n", 3, {"ab", "cd"}},
        {"one byte at a time", "ab\n\ncd", 1, {"ab", "", "cd"}},
        {"line longer than the default block", longer + "\nend\n", 64 * 1024, {longer, "end"}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        testing::write_file(dir / "in", c.input);
        UniqueFd fd(::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        LineReader reader(fd.get(), c.block);
        EXPECT_EQ(all_lines(reader), c.lines) << c.name;
        EXPECT_EQ(reader.error(), 0) << c.name;
        std::string line = "unchanged";
        // Asking again after the end must give false once more.
        EXPECT_FALSE(reader.next(line)) << c.name;
    }
}

// A writer that sends its lines in pieces, and several in one piece, through a pipe.
TEST(LineReader, ReadsLinesAsAWriterSendsThemInPieces) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    UniqueFd read_end(p[0]);
    // The thread takes the write end by value and closes it when done. Without that close the
    // reader would wait for more input and never see the end.
    std::thread writer([w = p[1]] {
        for (const std::string piece : {"{\"id\":1", ",\"cmd\":\"a\"}\n{\"id\":2}\n{\"id\"", ":3}\n", "tail"}) {
            EXPECT_EQ(::write(w, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            // The pause makes it likely that the pieces arrive in separate reads; the expected
            // lines do not depend on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(w);
    });
    LineReader reader(read_end.get());
    const auto lines = all_lines(reader);
    writer.join();
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":1,"cmd":"a"})", R"({"id":2})", R"({"id":3})", "tail"}));
}

TEST(LineReader, AReadErrorEndsTheLinesWithItsErrno) {
    testing::TempDir dir;
    testing::write_file(dir / "in", "a\n");
    // The descriptor is valid but not open for reading, so the very first read fails with EBADF
    // although the file holds a line.
    UniqueFd write_only(::open((dir / "in").c_str(), O_WRONLY | O_CLOEXEC));
    LineReader reader(write_only.get());
    std::string line;
    EXPECT_FALSE(reader.next(line));
    EXPECT_EQ(reader.error(), EBADF);
}

}  // namespace
}  // namespace ondrel
