#pragma once
// The objects of a source document as its file holds them, found through the cross-reference table qpdf
// read: the text of each value (a stream's dictionary, with where its data lies), read from the file or
// from the decoded object stream that holds it. Where the file is not what its table says, or holds
// anything a reader would have to repair, the answer is `Unsuitable` and the document is left to qpdf.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <qpdf/QPDF.hh>

#include "commands/pdf_operations/page_ops/copying/file_window.hpp"
#include "commands/pdf_operations/page_ops/copying/object_syntax.hpp"

namespace ondrel::pdf::copying {

enum class Lookup { Found, Null, Unsuitable };

struct XrefEntry {
    enum class Kind : std::uint8_t { Free, InFile, InStream };
    Kind kind = Kind::Free;
    std::uint16_t generation = 0;
    std::int64_t offset = 0;   // InFile: where "n g obj" starts
    std::uint32_t stream = 0;  // InStream: the object stream's number
    std::uint32_t index = 0;   // InStream: its place in the stream, as the table says
};

struct ObjectText {
    std::string_view text;  // the value (a stream's dictionary); `parsed` is relative to it
    ParsedValue parsed;
    bool in_object_stream = false;
    std::uint32_t object_stream = 0;
    std::int64_t offset = 0;  // in the file: where the value starts
    bool stream = false;
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
};

struct ObjectStreamMember {
    std::uint32_t number = 0;
    std::size_t begin = 0;  // the member's value in the decoded data
    std::size_t end = 0;
};

struct DecodedObjectStream {
    std::uint32_t number = 0;
    std::string data;
    std::vector<ObjectStreamMember> members;  // in the stream's order
    // Its own object as the file holds it, for a copy of the whole stream: the dictionary (no references
    // in it) and the encoded data.
    std::string dictionary;
    bool copyable = false;
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
};

class SourceObjects {
public:
    // The document qpdf loaded from `fd`, or nullopt where the copy cannot stand for it: encrypted, read
    // with a warning (repaired), a hybrid cross-reference, a header not at the start.
    static std::optional<SourceObjects> open(QPDF& doc, int fd);

    // `out.text` stays valid until the next read of an object that lies in the file.
    Lookup read(ObjectId id, ObjectText& out);
    // The decoded object stream, or nullptr when it is not one to read.
    const DecodedObjectStream* object_stream(std::uint32_t number);

    const XrefEntry& entry(std::uint32_t number) const { return entries_[number]; }
    // Object numbers lie below this.
    std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
    int fd() const { return fd_; }
    // Bytes of the file, as for `FileWindow::bytes`; the text of objects read before may go with them.
    std::string_view file_bytes(std::int64_t offset, std::size_t length) { return main_.bytes(offset, length); }
    std::int64_t file_size() const { return main_.size(); }
    const std::string& version() const { return version_; }
    bool xref_stream() const { return xref_stream_; }
    // The trailer's entries a new trailer carries on (not those of the cross-reference itself), as text,
    // and the first file identifier when there is one.
    const std::string& trailer_entries() const { return trailer_entries_; }
    const std::string& first_id() const { return first_id_; }

private:
    SourceObjects(int fd, std::int64_t size) : fd_(fd), main_(fd, size), streams_(fd, size), probe_(fd, size) {}

    Lookup read_in_file(FileWindow& window, ObjectId id, std::int64_t offset, ObjectText& out);
    Lookup read_in_stream(ObjectId id, std::uint32_t stream, ObjectText& out);
    // A stream's /Length, followed when it is a reference.
    std::optional<std::int64_t> stream_length(const ObjectText& dict);
    bool endstream_at(std::int64_t offset);
    std::unique_ptr<DecodedObjectStream> decode_object_stream(std::uint32_t number);

    int fd_;
    FileWindow main_;     // the objects asked for
    FileWindow streams_;  // object streams, read while an object's text is in use
    FileWindow probe_;    // indirect lengths and the ends of streams, read while a dictionary is in use
    std::vector<XrefEntry> entries_;
    std::unordered_map<std::uint32_t, std::unique_ptr<DecodedObjectStream>> object_streams_;
    std::string version_;
    bool xref_stream_ = false;
    std::string trailer_entries_;
    std::string first_id_;
    int length_depth_ = 0;
    std::size_t decoded_bytes_ = 0;  // of the object streams decoded so far
};

}  // namespace ondrel::pdf::copying
