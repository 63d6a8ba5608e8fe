#include "services/pdf/page_ops/descriptor_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/app_error.hpp"
#include "platform/fs/read_at.hpp"

namespace ondrel::pdf {

namespace {

// Four times stdio's buffer: the objects of a page or two share a block, and the peak stays that of
// reading through stdio.
constexpr std::size_t kBlockSize = 16 * 1024;

bool is_eol(char c) { return c == '\r' || c == '\n'; }

}  // namespace

DescriptorInputSource::DescriptorInputSource(UniqueFd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)), block_(kBlockSize) {}

void DescriptorInputSource::fail_with(const char* what, int err) const {
    throw std::runtime_error(name_ + ": " + what + ": " + os_error_text(err));
}

std::size_t DescriptorInputSource::read_at(qpdf_offset_t offset, char* out, std::size_t length) const {
    std::size_t got = 0;
    if (const int err = ondrel::read_at(fd_.get(), offset, out, length, got); err != 0) fail_with("read", err);
    return got;
}

bool DescriptorInputSource::load() {
    if (block_len_ > 0 && pos_ >= block_start_ && pos_ < block_start_ + static_cast<qpdf_offset_t>(block_len_)) {
        return true;
    }
    const auto start = pos_ - pos_ % static_cast<qpdf_offset_t>(kBlockSize);
    block_len_ = 0;  // nothing held should the read fail
    block_start_ = start;
    block_len_ = read_at(start, block_.data(), kBlockSize);
    return pos_ < block_start_ + static_cast<qpdf_offset_t>(block_len_);
}

size_t DescriptorInputSource::read(char* buffer, size_t length) {
    last_offset = pos_;
    std::size_t done = 0;
    while (done < length) {
        if (length - done >= kBlockSize) {
            // A long read (stream data) goes straight to the caller's buffer.
            const auto n = read_at(pos_, buffer + done, length - done);
            pos_ += static_cast<qpdf_offset_t>(n);
            done += n;
            break;
        }
        if (!load()) break;
        const auto at = static_cast<std::size_t>(pos_ - block_start_);
        const auto n = std::min(block_len_ - at, length - done);
        std::memcpy(buffer + done, block_.data() + at, n);
        pos_ += static_cast<qpdf_offset_t>(n);
        done += n;
    }
    if (done == 0) {
        // Where a read that finds nothing leaves the position (also from past the end), as qpdf's file
        // source does.
        pos_ = file_end();
        last_offset = pos_;
    }
    return done;
}

qpdf_offset_t DescriptorInputSource::file_end() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) fail_with("seek", errno);
    return static_cast<qpdf_offset_t>(st.st_size);
}

void DescriptorInputSource::seek(qpdf_offset_t offset, int whence) {
    qpdf_offset_t base = 0;
    if (whence == SEEK_CUR) {
        base = pos_;
    } else if (whence == SEEK_END) {
        base = file_end();
    } else if (whence != SEEK_SET) {
        fail_with("seek", EINVAL);
    }
    if (offset < -base) fail_with("seek", EINVAL);
    pos_ = base + offset;
}

void DescriptorInputSource::unreadCh(char) {
    if (pos_ == 0) fail_with("seek", EINVAL);
    --pos_;
}

// The offset of the next end-of-line character; the position is left after it and every end-of-line
// character that follows it, as qpdf's own sources do. At the end of the file, the end.
qpdf_offset_t DescriptorInputSource::findAndSkipNextEOL() {
    qpdf_offset_t found = -1;
    bool at_end = true;
    while (load()) {
        const char* begin = block_.data() + (pos_ - block_start_);
        const char* end = block_.data() + block_len_;
        // Once the end of line is found, a block that follows it is skipped through from its start.
        const char* p = found < 0 ? std::find_if(begin, end, is_eol) : begin;
        if (found < 0) {
            pos_ = block_start_ + (p - block_.data());
            if (p == end) continue;
            found = pos_;
            ++p;
            ++pos_;
        }
        const char* q = std::find_if_not(p, end, is_eol);
        pos_ = block_start_ + (q - block_.data());
        if (q != end) {
            at_end = false;
            break;
        }
    }
    if (at_end) pos_ = file_end();
    last_offset = pos_;
    return found < 0 ? pos_ : found;
}

}  // namespace ondrel::pdf
