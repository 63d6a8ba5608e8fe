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

// Four times stdio's buffer: the objects of a page or two share a block. Four of them: the body being
// read, the object streams and cross-reference data at the end, and room for the two to straddle a block
// edge; at most 64 KiB, nothing beside a loaded document.
constexpr std::size_t kBlockSize = 16 * 1024;
constexpr std::size_t kBlocks = 4;

bool is_eol(char c) { return c == '\r' || c == '\n'; }

}  // namespace

DescriptorInputSource::DescriptorInputSource(UniqueFd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)), blocks_(kBlocks) {}

void DescriptorInputSource::fail_with(const char* what, int err) const {
    throw std::runtime_error(name_ + ": " + what + ": " + os_error_text(err));
}

std::size_t DescriptorInputSource::read_at(qpdf_offset_t offset, char* out, std::size_t length) const {
    std::size_t got = 0;
    if (const int err = ondrel::read_at(fd_.get(), offset, out, length, got); err != 0) fail_with("read", err);
    return got;
}

bool DescriptorInputSource::holds_pos(const Block& b) const {
    return b.start >= 0 && pos_ >= b.start && pos_ < b.start + static_cast<qpdf_offset_t>(b.len);
}

bool DescriptorInputSource::load() {
    if (holds_pos(blocks_[current_])) return true;
    const auto start = pos_ - pos_ % static_cast<qpdf_offset_t>(kBlockSize);
    std::size_t victim = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        auto& b = blocks_[i];
        if (b.start == start) {
            // The block is here already: it holds the position, or it is the file's last and the
            // position lies past the end.
            current_ = i;
            b.used = ++uses_;
            return holds_pos(b);
        }
        if (b.used < blocks_[victim].used) victim = i;
    }
    auto& b = blocks_[victim];
    // A block's memory is taken when it is first needed: a file read in one place holds one.
    if (b.bytes.empty()) b.bytes.resize(kBlockSize);
    b.start = -1;  // nothing held should the read fail
    b.len = read_at(start, b.bytes.data(), kBlockSize);
    b.start = start;
    b.used = ++uses_;
    current_ = victim;
    return holds_pos(b);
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
        const auto& block = blocks_[current_];
        const auto at = static_cast<std::size_t>(pos_ - block.start);
        const auto n = std::min(block.len - at, length - done);
        std::memcpy(buffer + done, block.bytes.data() + at, n);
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
        const auto& block = blocks_[current_];
        const char* begin = block.bytes.data() + (pos_ - block.start);
        const char* end = block.bytes.data() + block.len;
        // Once the end of line is found, a block that follows it is skipped through from its start.
        const char* p = found < 0 ? std::find_if(begin, end, is_eol) : begin;
        if (found < 0) {
            pos_ = block.start + (p - block.bytes.data());
            if (p == end) continue;
            found = pos_;
            ++p;
            ++pos_;
        }
        const char* q = std::find_if_not(p, end, is_eol);
        pos_ = block.start + (q - block.bytes.data());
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
