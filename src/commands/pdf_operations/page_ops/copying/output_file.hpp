#pragma once
// The output of the copying writer: buffered writes into an open file, the position of each byte known
// (the cross-reference names them), and long ranges of the source copied by the kernel.

#include <cstdint>
#include <string_view>

#include "commands/pdf_operations/page_ops/descriptor_output.hpp"

namespace ondrel::pdf::copying {

class OutputFile {
public:
    explicit OutputFile(int fd) : fd_(fd), out_(fd) {}

    // Throw std::runtime_error when the file cannot be written.
    void write(std::string_view bytes);
    void copy_from(int source_fd, std::int64_t offset, std::int64_t length);
    void flush();

    std::int64_t position() const { return position_; }

private:
    int fd_;  // not owned
    DescriptorPipeline out_;
    std::int64_t position_ = 0;
};

}  // namespace ondrel::pdf::copying
