#include "commands/pdf_operations/page_ops/copying/output_file.hpp"

#include <stdexcept>

#include "base/app_error.hpp"
#include "platform/fs/copy_range.hpp"

namespace ondrel::pdf::copying {

void OutputFile::write(std::string_view bytes) {
    out_.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    position_ += static_cast<std::int64_t>(bytes.size());
}

void OutputFile::copy_from(int source_fd, std::int64_t offset, std::int64_t length) {
    flush();
    if (const int err = copy_range(source_fd, offset, length, fd_); err != 0) {
        throw std::runtime_error(os_error_text(err));
    }
    position_ += length;
}

void OutputFile::flush() {
    if (const int err = out_.flush(); err != 0) throw std::runtime_error(os_error_text(err));
}

}  // namespace ondrel::pdf::copying
