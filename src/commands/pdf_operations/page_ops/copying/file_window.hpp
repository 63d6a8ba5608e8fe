#pragma once
// Byte ranges of an open file, read through one buffer: the objects of a document are asked for mostly in
// the order they lie in, so most ranges come out of the block already read.

#include <cstdint>
#include <string>
#include <string_view>

namespace ondrel::pdf::copying {

class FileWindow {
public:
    FileWindow(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    // Bytes offset..offset+length, fewer where the file ends first; valid until the next call. Throws
    // std::runtime_error when the file cannot be read.
    std::string_view bytes(std::int64_t offset, std::size_t length);
    std::int64_t size() const { return size_; }

private:
    int fd_;  // not owned
    std::int64_t size_;
    std::string buffer_;
    std::int64_t start_ = 0;
    std::size_t held_ = 0;
};

}  // namespace ondrel::pdf::copying
