#pragma once
// qpdf's view of an open PDF file. qpdf's own file source asks the stream for its position and moves it
// before and after nearly every token, each a system call (about 60,000 for a 1,000-page document); this
// one keeps the position itself and reads through a few aligned blocks, so a document is read in a
// handful of calls. More than one block because qpdf goes back and forth between the objects it reads
// (stream dictionaries in the body) and the object streams and cross-reference data that producers put
// at the end: with one block, a 290 KB document's rotation read its last two blocks 46 times.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>

#include "platform/fs/unique_fd.hpp"

namespace ondrel::pdf {

class DescriptorInputSource final : public InputSource {
public:
    // `name` is what qpdf's messages call the file.
    DescriptorInputSource(UniqueFd fd, std::string name);

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return pos_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { pos_ = 0; }
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    struct Block {
        std::vector<char> bytes;
        qpdf_offset_t start = -1;  // -1: holds nothing
        std::size_t len = 0;       // short only at the end of the file
        std::uint64_t used = 0;    // when last made current, for choosing which to read over
    };

    // Makes the current block one that holds `pos_`; false at the end of the file.
    bool load();
    // `b` holds `pos_`.
    bool holds_pos(const Block& b) const;
    // The file's size, asked of the file at each call.
    qpdf_offset_t file_end() const;
    // Reads at `offset` until `length` bytes or the end of the file; the count read.
    std::size_t read_at(qpdf_offset_t offset, char* out, std::size_t length) const;
    [[noreturn]] void fail_with(const char* what, int err) const;

    UniqueFd fd_;
    std::string name_;
    qpdf_offset_t pos_ = 0;
    std::vector<Block> blocks_;
    std::size_t current_ = 0;
    std::uint64_t uses_ = 0;
};

}  // namespace ondrel::pdf
