#pragma once
// qpdf's view of an open PDF file. qpdf's own file source asks the stream for its position and moves it
// before and after nearly every token, each a system call (about 60,000 for a 1,000-page document); this
// one keeps the position itself and reads through one aligned block, so a document is read in a handful
// of calls.

#include <cstddef>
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
    // Makes the block hold `pos_`; false at the end of the file.
    bool load();
    // The file's size, asked of the file at each call.
    qpdf_offset_t file_end() const;
    // Reads at `offset` until `length` bytes or the end of the file; the count read.
    std::size_t read_at(qpdf_offset_t offset, char* out, std::size_t length) const;
    [[noreturn]] void fail_with(const char* what, int err) const;

    UniqueFd fd_;
    std::string name_;
    qpdf_offset_t pos_ = 0;
    std::vector<char> block_;
    qpdf_offset_t block_start_ = 0;
    std::size_t block_len_ = 0;
};

}  // namespace ondrel::pdf
