#pragma once
// Lines from a descriptor, read in blocks: one read call brings in as many lines as the writer has sent,
// and no character goes through a stream of its own.

#include <cstddef>
#include <string>

namespace ondrel {

class LineReader {
public:
    // Reads `fd` (not owned) `block` bytes at a time.
    explicit LineReader(int fd, std::size_t block = 64 * 1024);

    // The next line without its '\n' (anything else, a '\r' included, is kept); a last line that has no
    // '\n' counts as well. False at the end of the input or on a read error (`error()` then holds its
    // errno).
    bool next(std::string& line);
    int error() const { return error_; }

private:
    bool fill();

    int fd_;
    std::size_t block_;
    std::string buffer_;
    std::size_t start_ = 0;    // where the next line begins
    std::size_t scanned_ = 0;  // bytes from `start_` already known to hold no '\n'
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace ondrel
