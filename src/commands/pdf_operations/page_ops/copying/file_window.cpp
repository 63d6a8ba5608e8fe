/*
 * Serves ranges of a file from one buffer, which is refilled from the requested offset on, a block
 * at a time where the file is long enough, whenever a range is not wholly inside it.
 */
#include "commands/pdf_operations/page_ops/copying/file_window.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/app_error.hpp"
#include "platform/fs/read_at.hpp"

namespace ondrel::pdf::copying {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

std::string_view FileWindow::bytes(std::int64_t offset, std::size_t length) {
    if (offset < 0 || offset >= size_) return {};
    length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
    // Example: with start_ 1000 and held_ 65536, 100 bytes at offset 1500 come from position 500
    // of the buffer.
    if (offset >= start_ && offset + static_cast<std::int64_t>(length) <= start_ + static_cast<std::int64_t>(held_)) {
        return std::string_view(buffer_).substr(static_cast<std::size_t>(offset - start_), length);
    }
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(std::max(length, kBlock)), size_ - offset));
    // The buffer grows but does not shrink, so held_, not its size, tells how much is valid.
    if (buffer_.size() < want) buffer_.resize(want);
    start_ = offset;
    if (const int err = read_at(fd_, offset, buffer_.data(), want, held_); err != 0) {
        // start_ has already moved, so the old contents must no longer count as held.
        held_ = 0;
        throw std::runtime_error(os_error_text(err));
    }
    return std::string_view(buffer_).substr(0, std::min(length, held_));
}

}  // namespace ondrel::pdf::copying
