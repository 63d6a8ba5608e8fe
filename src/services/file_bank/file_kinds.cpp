/*
 * Answers questions about a file from its extension or name by searching short constant lists,
 * keeping no state between calls. The content type lookup compares exactly, while the text test
 * and the bucket choice go through ascii_iequals and ignore ASCII case. The labels and types
 * handed back are views of string literals, so callers may hold them for the whole run.
 */
#include "services/file_bank/file_kinds.hpp"

#include <array>
#include <utility>

namespace ondrel {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kContentTypes = {{
    {"pdf", "application/pdf"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"tsv", "text/tab-separated-values"},
}};

// Bytes outside A-Z, UTF-8 sequences included, pass unchanged whatever the locale; 'A' (65)
// becomes 'a' (97).
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
}  // namespace

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// An extension not in the table, the empty one included, gives kOctetStream.
std::string_view content_type_for_extension(std::string_view extension) {
    for (const auto& [ext, type] : kContentTypes) {
        if (ext == extension) return type;
    }
    return kOctetStream;
}

bool is_simple_text_extension(std::string_view extension) {
    for (const std::string_view ext : {"txt", "md", "csv", "tsv"}) {
        if (ascii_iequals(extension, ext)) return true;
    }
    return false;
}

// Returns the constant's own spelling, so "agents.md" and "AGENTS.MD" are counted under one label.
std::string_view excluded_name_bucket(std::string_view file_name) {
    return ascii_iequals(file_name, kAgentsBucket) ? kAgentsBucket : kHiddenBucket;
}

}  // namespace ondrel
