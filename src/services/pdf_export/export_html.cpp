#include "services/pdf_export/export_html.hpp"

#include "base/text/unicode_space.hpp"
#include "base/text/utf8.hpp"

namespace ondrel {

namespace {

using text::ascii_lower;

// One character at s[i]; an ill-formed byte counts as one visible character.
char32_t next_char(std::string_view s, std::size_t& i) {
    char32_t c = 0;
    const std::size_t len = text::decode_utf8_at(s, i, c);
    if (len == 0) {
        ++i;
        return 0xfffd;
    }
    i += len;
    return c;
}

}  // namespace

std::string strip_script_elements(std::string_view html) {
    const std::string lower = ascii_lower(html);
    std::string out;
    out.reserve(html.size());
    std::size_t cursor = 0;
    for (;;) {
        const std::size_t s = lower.find("<script", cursor);
        if (s == std::string::npos) {
            out.append(html.substr(cursor));
            return out;
        }
        out.append(html.substr(cursor, s - cursor));
        const std::size_t gt = lower.find('>', s + 7);
        if (gt == std::string::npos) {
            out.append(html.substr(s));
            return out;
        }
        const std::size_t e = gt + 1;
        if (e - s >= 2 && lower[e - 2] == '/') {
            cursor = e;
            continue;
        }
        const std::size_t c = lower.find("</script>", e);
        if (c == std::string::npos) {
            out.append(html.substr(s));
            return out;
        }
        cursor = c + 9;
    }
}

bool has_visible_body_content(std::string_view html) {
    const std::string lower = ascii_lower(html);
    const std::size_t open = lower.find("<body");
    if (open == std::string::npos) return false;
    const std::size_t gt = lower.find('>', open);
    if (gt == std::string::npos) return false;
    const std::size_t b = gt + 1;
    const std::size_t close = lower.find("</body>", b);
    if (close == std::string::npos || close == b) return false;
    const std::string_view body = html.substr(b, close - b);
    bool in_tag = false;
    for (std::size_t i = 0; i < body.size();) {
        const char32_t c = next_char(body, i);
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag && !text::is_unicode_white_space(c)) {
            return true;
        }
    }
    return false;
}

Result<std::string> prepare_export_html(std::string_view html) {
    if (html.size() > kMaxExportHtmlBytes)
        return fail(AppError::path_validation("Export content exceeds maximum size"));
    const std::string lower = ascii_lower(html);
    if (lower.find("<!doctype html") == std::string::npos && lower.find("<html") == std::string::npos) {
        return fail(AppError::path_validation("Export content is not valid HTML"));
    }
    // One pass can join the pieces around a removed element into a new script element
    // ("<scr<script></script>ipt>"): repeat until a pass changes nothing.
    std::string prepared = strip_script_elements(html);
    for (;;) {
        std::string again = strip_script_elements(prepared);
        if (again == prepared) break;
        prepared = std::move(again);
    }
    if (!has_visible_body_content(prepared)) {
        return fail(AppError::path_validation("Export content is missing body content"));
    }
    return prepared;
}

}  // namespace ondrel
