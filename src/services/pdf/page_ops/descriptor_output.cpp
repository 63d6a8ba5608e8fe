/*
 * Gathers the writer's small pieces in a buffer and passes them to a file descriptor in order.
 * Since finish does nothing, the caller must flush after the last write and check the result, or
 * the tail is lost.
 */
#include "services/pdf/page_ops/descriptor_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/app_error.hpp"

namespace ondrel::pdf {

namespace {

// A few writes for a typical result file, little beside the document in memory.
constexpr std::size_t kBufferSize = 16 * 1024;

}  // namespace

DescriptorPipeline::DescriptorPipeline(int fd) : Pipeline("output file", nullptr), fd_(fd), buffer_(kBufferSize) {}

int DescriptorPipeline::write_all(const unsigned char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd_, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

int DescriptorPipeline::flush() {
    const int err = write_all(buffer_.data(), used_);
    used_ = 0;
    return err;
}

void DescriptorPipeline::write(unsigned char const* data, size_t len) {
    // With 16000 of 16384 bytes used, a piece of 500 flushes first and is then buffered; one of
    // 20000 goes straight out after the flush, which keeps the order.
    if (len > buffer_.size() - used_) {
        int err = flush();
        if (err == 0 && len >= buffer_.size()) err = write_all(data, len);
        if (err != 0) throw std::runtime_error(os_error_text(err));
        if (len >= buffer_.size()) return;
    }
    std::memcpy(buffer_.data() + used_, data, len);
    used_ += len;
}

}  // namespace ondrel::pdf
