#pragma once
// The multipart/form-data body of a storage upload: the "file" part streamed from the open file piece by
// piece (read by offset), then the text part "metadata". The file's bytes are hashed as they go out; when they are not the bytes
// that were prepared, the body breaks off before its end, so the backend never stores a half-true object.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <blake3.h>

#include "platform/http/client.hpp"
#include "services/supabase/storage_upload.hpp"

namespace ondrel {

class MultipartUploadBody {
public:
    static Result<std::shared_ptr<MultipartUploadBody>> open(const UploadSource& source, std::string_view file_name,
                                                             std::string_view mimetype, std::string_view metadata_text,
                                                             std::string boundary);

    std::string content_type() const { return "multipart/form-data; boundary=" + boundary_; }
    std::uint64_t size() const { return head_.size() + source_.size + tail_.size(); }
    // Reads through this body, which must outlive the request.
    http::BodySource body_source();
    // Set once the file turned out to differ from the prepared one (other bytes, shorter or longer).
    bool file_changed() const { return changed_; }

    MultipartUploadBody(const UploadSource& source, std::string boundary);

private:
    std::optional<std::size_t> read(char* buffer, std::size_t capacity);
    bool file_matches();
    // Up to `n` bytes of the file from `offset`; 0 at its end, -1 on an error.
    ssize_t read_file_at(char* buffer, std::size_t n, std::uint64_t offset);

    UploadSource source_;
    std::string boundary_;
    std::string head_;
    std::string tail_;
    std::shared_ptr<const UniqueFd> file_;
    blake3_hasher hasher_{};
    std::uint64_t pos_ = 0;
    bool checked_ = false;
    bool changed_ = false;
    bool sequential_ = false;
};

// A name or file name as a quoted part-header value: '"', CR and LF percent-encoded.
std::string form_header_quoted(std::string_view text);

}  // namespace ondrel
