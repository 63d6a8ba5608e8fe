#pragma once
// qpdf's writer output into an open file. Through stdio the writer's output went out in a system call per
// object: the writer finishes its output pipeline after every stream, which flushes a stdio stream. This
// one writes only when its buffer is full and when the caller flushes it.

#include <cstddef>
#include <vector>

#include <qpdf/Pipeline.hh>

namespace ondrel::pdf {

class DescriptorPipeline final : public Pipeline {
public:
    explicit DescriptorPipeline(int fd);  // not owned

    void write(unsigned char const* data, size_t len) override;
    void finish() override {}
    // 0 or the errno of the write.
    int flush();

private:
    int write_all(const unsigned char* data, std::size_t len);

    int fd_;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace ondrel::pdf
