#include "commands/file_bank/simple_text/rendering.hpp"

#include <algorithm>

namespace ondrel {

namespace {

// Extensions that name a kind are ASCII, and only ASCII letters lower-case into ASCII letters, so
// ASCII folding decides these comparisons as Unicode lower-casing would.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string simple_text_classification(std::string_view extension) {
    const std::string ext = ascii_lower(extension);
    if (ext == "md") return "markdown_file";
    if (ext == "csv") return "csv_file";
    if (ext == "tsv") return "tsv_file";
    return "text_file";
}

std::string simple_text_markdown(std::string_view text, std::string_view extension) {
    const std::string ext = ascii_lower(extension);
    if (ext != "csv" && ext != "tsv") return std::string(text);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
    std::string out;
    out.reserve(text.size() + 2 * fence.size() + ext.size() + 2);
    out += fence;
    out += ext;
    out += '\n';
    out += text;
    out += '\n';
    out += fence;
    return out;
}

}  // namespace ondrel
