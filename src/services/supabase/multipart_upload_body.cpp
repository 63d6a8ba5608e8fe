/*
 * Streams a multipart/form-data upload with a file part and a metadata part, without holding the
 * file in memory. Opening prepares the text before and after the file bytes; reading then walks
 * one position through head, file and tail while hashing the file bytes it hands out. Before the
 * tail, the hash is compared with the one the source was prepared with, so a file changed in
 * between stops the upload. Position, hasher and flags belong to a single pass, so a body can be
 * read only once.
 */
#include "services/supabase/multipart_upload_body.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "services/file_bank/content_key.hpp"

namespace ondrel {

// Escapes just the characters that could end the quoted value or its header line: a"b becomes
// "a%22b", with the outer quotes included. Other bytes, "%" among them, pass unchanged.
std::string form_header_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    return out + "\"";
}

MultipartUploadBody::MultipartUploadBody(const UploadSource& source, std::string boundary)
    : source_(source), boundary_(std::move(boundary)) {
    blake3_hasher_init(&hasher_);
}

Result<std::shared_ptr<MultipartUploadBody>> MultipartUploadBody::open(const UploadSource& source,
                                                                       std::string_view file_name,
                                                                       std::string_view mimetype,
                                                                       std::string_view metadata_text,
                                                                       std::string boundary) {
    auto body = std::make_shared<MultipartUploadBody>(source, std::move(boundary));
    body->file_ = source.file;
    // A descriptor supplied by the source is shared and used as it is; the path is opened only
    // without one.
    if (!body->file_) {
        UniqueFd opened(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened.valid()) {
            // Saved first, since building the message may change errno.
            const int err = errno;
            return fail(AppError::file_system("Failed to read " + source.path.string() + ": " + os_error_text(err)));
        }
        body->file_ = std::make_shared<const UniqueFd>(std::move(opened));
    }
    const std::string& b = body->boundary_;
    body->head_ = "--" + b +
                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=" + form_header_quoted(file_name) +
                  "\r\nContent-Type: " + std::string(mimetype) + "\r\n\r\n";
    body->tail_ = "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n" +
                  std::string(metadata_text) + "\r\n--" + b + "--\r\n";
    return body;
}

http::BodySource MultipartUploadBody::body_source() {
    // The callback holds a bare this pointer, so the body must outlive the returned source.
    return http::BodySource{size(), [this](char* buffer, std::size_t capacity) { return read(buffer, capacity); }};
}

ssize_t MultipartUploadBody::read_file_at(char* buffer, std::size_t n, std::uint64_t offset) {
    for (;;) {
        // By offset: the descriptor may be shared with whoever hashed it. A pipe (only ever met through a
        // path) is read in order instead.
        const ssize_t got = sequential_ ? ::read(file_->get(), buffer, n)
                                        : ::pread(file_->get(), buffer, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ESPIPE && !sequential_) {
            // Stays set for later reads. The offset is then ignored, which works because the
            // callers ask for consecutive positions.
            sequential_ = true;
            continue;
        }
        return got;
    }
}

bool MultipartUploadBody::file_matches() {
    // Nothing may follow the prepared bytes, and they must hash as they did.
    char after = 0;
    // Only a clean end of file gives 0; an extra byte (1) or a read error (-1) counts as a
    // mismatch.
    if (read_file_at(&after, 1, source_.size) != 0) return false;
    std::array<std::uint8_t, 32> digest{};
    blake3_hasher_finalize(&hasher_, digest.data(), digest.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : digest) {
        // High half first, in lower case: byte 0xAB becomes "ab". The hash it is compared with
        // must have the same form.
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xf]);
    }
    return hex == source_.bytes_hash;
}

std::optional<std::size_t> MultipartUploadBody::read(char* buffer, std::size_t capacity) {
    // With a head of 100 bytes and a file of 50, positions 100 to 149 are file bytes and the tail
    // starts at 150.
    const std::uint64_t file_end = head_.size() + source_.size;
    std::size_t n = 0;
    while (n < capacity) {
        if (pos_ < head_.size()) {
            // The minimum is taken in 64 bits and cannot exceed the capacity, so it fits size_t.
            const std::size_t k = std::min<std::uint64_t>(capacity - n, head_.size() - pos_);
            std::memcpy(buffer + n, head_.data() + pos_, k);
            n += k;
            pos_ += k;
        } else if (pos_ < file_end) {
            const std::size_t want = std::min<std::uint64_t>(capacity - n, file_end - pos_);
            const ssize_t read = read_file_at(buffer + n, want, pos_ - head_.size());
            const auto got = read > 0 ? static_cast<std::size_t>(read) : std::size_t{0};
            if (got == 0) {
                changed_ = true;  // shorter than prepared, or unreadable now
                return std::nullopt;
            }
            blake3_hasher_update(&hasher_, buffer + n, got);
            n += got;
            pos_ += got;
        } else if (!checked_) {
            // Reached once the prepared size has been delivered, also for an empty file, and moves
            // no bytes.
            checked_ = true;
            if (!file_matches()) {
                changed_ = true;
                return std::nullopt;
            }
        } else if (pos_ < file_end + tail_.size()) {
            const std::size_t k = std::min<std::uint64_t>(capacity - n, file_end + tail_.size() - pos_);
            std::memcpy(buffer + n, tail_.data() + (pos_ - file_end), k);
            n += k;
            pos_ += k;
        } else {
            break;
        }
    }
    return n;
}

}  // namespace ondrel
