#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <qpdf/QPDFObjectHandle.hh>

#include "commands/pdf_operations/page_ops/copying/flate.hpp"
#include "commands/pdf_operations/page_ops/update_section.hpp"

namespace ondrel::pdf::copying {

namespace {

// The first read of an object; most fit.
constexpr std::size_t kFirstRead = 1024;
constexpr std::size_t kLargestObject = std::size_t{1} << 28;
// A decoded object stream larger than this, or decoded object streams larger than this together (they are
// kept while the copy is written, where qpdf keeps one at a time), leave the document to qpdf.
constexpr std::size_t kLargestObjectStream = std::size_t{64} << 20;
constexpr std::size_t kDecodedObjectStreams = std::size_t{256} << 20;
// Object numbers beyond the file's size in bytes, for tables that leave gaps.
constexpr std::int64_t kSpareNumbers = 1024;

bool is_keyword(const Lexer& lexer, const Token& t, std::string_view word) {
    return t.kind == TokenKind::Keyword && lexer.text(t) == word;
}

// Makes the parsed value's offsets relative to its own start.
void rebase(ParsedValue& parsed) {
    const auto base = parsed.begin;
    for (auto& r : parsed.references) {
        r.begin -= base;
        r.end -= base;
    }
    for (auto& e : parsed.entries) {
        e.key_begin -= base;
        e.key_end -= base;
        e.value_begin -= base;
        e.value_end -= base;
    }
    parsed.end -= base;
    parsed.begin = 0;
}

// The trailer keys that belong to a cross-reference section, or are made anew with each file.
bool is_carried_trailer_key(const std::string& key) {
    for (const char* own : {"/Size", "/Prev", "/XRefStm", "/ID", "/Encrypt", "/Type", "/W", "/Index", "/Length",
                            "/Filter", "/DecodeParms"}) {
        if (key == own) return false;
    }
    return true;
}

}  // namespace

std::optional<SourceObjects> SourceObjects::open(QPDF& doc, int fd) {
    if (doc.isEncrypted() || doc.anyWarnings()) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
    const auto tail = read_file_tail(fd);
    if (!tail || !tail->header_at_start) return std::nullopt;
    SourceObjects source(fd, st.st_size);
    source.xref_stream_ = tail->xref_stream;
    auto trailer = doc.getTrailer();
    if (trailer.hasKey("/XRefStm") || trailer.hasKey("/Encrypt") || !trailer.getKey("/Root").isIndirect()) {
        return std::nullopt;
    }
    // Tables are kept by object number: a number no file of this size could hold that many objects for is
    // a damaged or hostile table, not one to allocate.
    const auto largest_number = st.st_size + kSpareNumbers;
    for (const auto& [og, e] : doc.getXRefTable()) {
        if (og.getObj() <= 0 || og.getObj() > largest_number || og.getGen() < 0 || og.getGen() > 65535) {
            return std::nullopt;
        }
        const auto number = static_cast<std::uint32_t>(og.getObj());
        if (number >= source.entries_.size()) source.entries_.resize(std::size_t{number} + 1);
        auto& entry = source.entries_[number];
        // One object number under two generations is a table qpdf had to choose from.
        if (entry.kind != XrefEntry::Kind::Free) return std::nullopt;
        entry.generation = static_cast<std::uint16_t>(og.getGen());
        if (e.getType() == 1) {
            entry.kind = XrefEntry::Kind::InFile;
            entry.offset = e.getOffset();
        } else if (e.getType() == 2) {
            if (og.getGen() != 0) return std::nullopt;
            entry.kind = XrefEntry::Kind::InStream;
            entry.stream = static_cast<std::uint32_t>(e.getObjStreamNumber());
            entry.index = static_cast<std::uint32_t>(e.getObjStreamIndex());
        }
    }
    if (trailer.getKey("/Size").isInteger()) {
        const auto size = trailer.getKey("/Size").getIntValue();
        if (size > 0 && size <= largest_number && static_cast<std::size_t>(size) > source.entries_.size()) {
            source.entries_.resize(static_cast<std::size_t>(size));
        }
    }
    if (source.entries_.empty()) source.entries_.resize(1);
    source.version_ = doc.getPDFVersion();
    for (const auto& key : trailer.getKeys()) {
        if (!is_carried_trailer_key(key)) continue;
        source.trailer_entries_ += " " + QPDFObjectHandle::newName(key).unparse() + " " + trailer.getKey(key).unparse();
    }
    auto id = trailer.getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString()) {
        source.first_id_ = id.getArrayItem(0).unparse();
    }
    return source;
}

Lookup SourceObjects::read(ObjectId id, ObjectText& out) {
    if (id.number == 0 || id.number >= entries_.size()) return Lookup::Null;
    const auto& e = entries_[id.number];
    if (e.kind == XrefEntry::Kind::Free || e.generation != id.generation) return Lookup::Null;
    if (e.kind == XrefEntry::Kind::InFile) return read_in_file(main_, id, e.offset, out);
    return read_in_stream(id, e.stream, out);
}

Lookup SourceObjects::read_in_file(FileWindow& window, ObjectId id, std::int64_t offset, ObjectText& out) {
    for (std::size_t want = kFirstRead; want <= kLargestObject; want *= 4) {
        const auto view = window.bytes(offset, want);
        const bool to_end = offset + static_cast<std::int64_t>(view.size()) >= window.size();
        // A failure near the end of what was read may be a token cut off there: read more and try again.
        const auto cut_short = [&](std::size_t at) { return !to_end && at + 64 >= view.size(); };
        Lexer lexer(view);
        const Token n = lexer.next();
        const Token g = lexer.next();
        const Token obj = lexer.next();
        if (n.kind != TokenKind::Integer || g.kind != TokenKind::Integer || !is_keyword(lexer, obj, "obj") ||
            integer_value(lexer.text(n), true) != std::int64_t{id.number} ||
            integer_value(lexer.text(g), true) != std::int64_t{id.generation}) {
            if (cut_short(lexer.position())) continue;
            return Lookup::Unsuitable;
        }
        if (!parse_value(lexer, out.parsed)) {
            if (cut_short(lexer.position())) continue;
            return Lookup::Unsuitable;
        }
        const Token end = lexer.next();
        const bool stream = is_keyword(lexer, end, "stream");
        // The keyword must be whole: a byte after it, or the end of the file.
        if (end.end + 2 > view.size() && !to_end) continue;
        if (!stream && !is_keyword(lexer, end, "endobj")) return Lookup::Unsuitable;
        out.in_object_stream = false;
        out.object_stream = 0;
        out.offset = offset + static_cast<std::int64_t>(out.parsed.begin);
        out.text = view.substr(out.parsed.begin, out.parsed.end - out.parsed.begin);
        rebase(out.parsed);
        out.stream = stream;
        out.data_offset = 0;
        out.data_length = 0;
        if (!stream) return Lookup::Found;
        if (!out.parsed.dictionary) return Lookup::Unsuitable;
        // "stream" and one end of line, as qpdf reads it without a warning.
        std::size_t data = end.end;
        if (data < view.size() && view[data] == '\n') {
            data += 1;
        } else if (data + 1 < view.size() && view[data] == '\r' && view[data + 1] == '\n') {
            data += 2;
        } else {
            return Lookup::Unsuitable;
        }
        const auto length = stream_length(out);
        if (!length) return Lookup::Unsuitable;
        out.data_offset = offset + static_cast<std::int64_t>(data);
        out.data_length = *length;
        if (out.data_offset + out.data_length > window.size() || !endstream_at(out.data_offset + out.data_length)) {
            return Lookup::Unsuitable;
        }
        return Lookup::Found;
    }
    return Lookup::Unsuitable;
}

std::optional<std::int64_t> SourceObjects::stream_length(const ObjectText& dict) {
    const auto value = entry_value(dict.text, dict.parsed, "Length");
    if (!value) return std::nullopt;
    std::optional<std::int64_t> length = as_integer(*value);
    if (!length) {
        const auto ref = as_reference(*value);
        // A length kept in an object of its own, read beside the stream's dictionary.
        if (!ref || ref->number >= entries_.size() || length_depth_ > 0) return std::nullopt;
        const auto& e = entries_[ref->number];
        if (e.kind == XrefEntry::Kind::Free || e.generation != ref->generation) return std::nullopt;
        ObjectText held;
        ++length_depth_;
        const auto found = e.kind == XrefEntry::Kind::InFile ? read_in_file(probe_, *ref, e.offset, held)
                                                             : read_in_stream(*ref, e.stream, held);
        --length_depth_;
        if (found != Lookup::Found || held.stream) return std::nullopt;
        length = as_integer(held.text);
    }
    if (!length || *length < 0) return std::nullopt;
    return length;
}

bool SourceObjects::endstream_at(std::int64_t offset) {
    const auto view = probe_.bytes(offset, 256);
    Lexer lexer(view);
    const Token endstream = lexer.next();
    const Token endobj = lexer.next();
    const bool whole = endobj.end < view.size() || offset + static_cast<std::int64_t>(view.size()) >= probe_.size();
    return is_keyword(lexer, endstream, "endstream") && is_keyword(lexer, endobj, "endobj") && whole;
}

Lookup SourceObjects::read_in_stream(ObjectId id, std::uint32_t stream, ObjectText& out) {
    const auto* decoded = object_stream(stream);
    if (decoded == nullptr) return Lookup::Unsuitable;
    const auto& e = entries_[id.number];
    const ObjectStreamMember* member = nullptr;
    if (e.index < decoded->members.size() && decoded->members[e.index].number == id.number) {
        member = &decoded->members[e.index];
    } else {
        for (const auto& m : decoded->members) {
            if (m.number == id.number) member = &m;
        }
    }
    // qpdf reads an object stream's members by the numbers its own header gives.
    if (member == nullptr) return Lookup::Null;
    const auto text = std::string_view(decoded->data).substr(member->begin, member->end - member->begin);
    if (!parse_whole_value(text, out.parsed)) return Lookup::Unsuitable;
    out.text = text.substr(out.parsed.begin, out.parsed.end - out.parsed.begin);
    rebase(out.parsed);
    out.in_object_stream = true;
    out.object_stream = stream;
    out.offset = static_cast<std::int64_t>(member->begin);
    out.stream = false;
    out.data_offset = 0;
    out.data_length = 0;
    return Lookup::Found;
}

const DecodedObjectStream* SourceObjects::object_stream(std::uint32_t number) {
    auto found = object_streams_.find(number);
    if (found == object_streams_.end()) found = object_streams_.emplace(number, decode_object_stream(number)).first;
    return found->second.get();
}

std::unique_ptr<DecodedObjectStream> SourceObjects::decode_object_stream(std::uint32_t number) {
    if (number >= entries_.size() || entries_[number].kind != XrefEntry::Kind::InFile) return nullptr;
    ObjectText own;
    if (read_in_file(streams_, {number, entries_[number].generation}, entries_[number].offset, own) != Lookup::Found ||
        !own.stream) {
        return nullptr;
    }
    const auto entry_text = [&](std::string_view key) { return entry_value(own.text, own.parsed, key); };
    const auto type = entry_text("Type");
    const auto count = entry_text("N");
    const auto first = entry_text("First");
    if (!type || as_name(*type) != "ObjStm" || !count || !first || entry_text("Extends") || entry_text("DecodeParms")) {
        return nullptr;
    }
    const auto n = as_integer(*count);
    const auto first_offset = as_integer(*first);
    if (!n || !first_offset || *n < 0 || *first_offset < 0) return nullptr;
    const auto filter = entry_text("Filter");
    if (filter && as_name(*filter) != "FlateDecode" && as_name(*filter) != "Fl") return nullptr;

    auto decoded = std::make_unique<DecodedObjectStream>();
    decoded->number = number;
    decoded->dictionary = std::string(own.text);
    decoded->copyable = own.parsed.references.empty();
    decoded->data_offset = own.data_offset;
    decoded->data_length = own.data_length;
    const auto raw = streams_.bytes(own.data_offset, static_cast<std::size_t>(own.data_length));
    if (static_cast<std::int64_t>(raw.size()) != own.data_length) return nullptr;
    if (decoded_bytes_ >= kDecodedObjectStreams) return nullptr;
    const auto limit = std::min(kLargestObjectStream, kDecodedObjectStreams - decoded_bytes_);
    if (filter) {
        auto inflated = inflate_all(raw, limit);
        if (!inflated) return nullptr;
        decoded->data = std::move(*inflated);
    } else {
        if (raw.size() > limit) return nullptr;
        decoded->data = std::string(raw);
    }
    decoded_bytes_ += decoded->data.size();
    const auto& data = decoded->data;
    if (static_cast<std::size_t>(*first_offset) > data.size()) return nullptr;
    Lexer header(std::string_view(data).substr(0, static_cast<std::size_t>(*first_offset)));
    for (std::int64_t k = 0; k < *n; ++k) {
        const Token num = header.next();
        const Token off = header.next();
        const auto object = integer_value(header.text(num), true);
        const auto at = integer_value(header.text(off), true);
        if (num.kind != TokenKind::Integer || off.kind != TokenKind::Integer || !object || !at || *object <= 0 ||
            *object > std::numeric_limits<std::int32_t>::max()) {
            return nullptr;
        }
        const auto begin = static_cast<std::size_t>(*first_offset + *at);
        if (begin >= data.size() || (!decoded->members.empty() && begin <= decoded->members.back().begin)) {
            return nullptr;
        }
        decoded->members.push_back({static_cast<std::uint32_t>(*object), begin, data.size()});
    }
    if (header.next().kind != TokenKind::End) return nullptr;
    for (std::size_t k = 0; k + 1 < decoded->members.size(); ++k)
        decoded->members[k].end = decoded->members[k + 1].begin;
    // A number named twice is a stream qpdf reads one of, not a copy.
    std::vector<std::uint32_t> numbers;
    for (const auto& m : decoded->members) numbers.push_back(m.number);
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) return nullptr;
    return decoded;
}

}  // namespace ondrel::pdf::copying
