/*
 * Strips personal data from free text by cutting it at its URLs. scrub_string sends each URL
 * through scrub_url and the stretches between them through scrub_segment_utf8, which runs three
 * replacements in a row, each over the result of the one before. Ill-formed UTF-8 is repaired
 * before a pattern runs, because the pattern search does not check its subject.
 */
#include "base/scrub/scrub_text.hpp"

#include "base/scrub/path_patterns.hpp"
#include "base/scrub/text_patterns.hpp"
#include "base/text/lossy_path.hpp"

namespace ondrel::scrub {

namespace {

constexpr std::string_view kUrlTrailingPunctuation = ".,!?)]}:;";

std::string as_utf8(std::string_view text) {
    return text::is_valid_utf8(text) ? std::string(text) : text::utf8_lossy(text);
}

// Rebuilds `text` with every match of a finder replaced; `replace(text, match, out)` appends.
template <class Find, class Replace>
std::string replace_all(std::string_view text, Find find, Replace replace) {
    std::string out;
    std::size_t copied = 0;
    for (auto m = find(text, std::size_t{0}); m; m = find(text, m->end)) {
        out.append(text.substr(copied, m->begin - copied));
        replace(text, *m, out);
        copied = m->end;
        if (copied >= text.size()) break;
    }
    // The finders used here match at least one byte, so zero still means that nothing was found.
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

struct Span {
    std::size_t begin, end;
};

// Gives a Pattern the finder shape replace_all expects. The lambda holds a reference, so the
// pattern must outlive it.
auto pattern_finder(const Pattern& pattern) {
    return [&pattern](std::string_view t, std::size_t from) -> std::optional<Span> {
        const auto m = pattern.find(t, from);
        if (!m) return std::nullopt;
        return Span{m->begin(), m->end()};
    };
}

std::string replace_with_marker(std::string_view text, const Pattern& pattern, std::string_view marker) {
    return replace_all(text, pattern_finder(pattern),
                       [marker](std::string_view, const Span&, std::string& out) { out.append(marker); });
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass: "%2541" becomes "%41" and is not decoded again. An incomplete or non-hex
// escape such as "%4" or "%zz" is copied as it stands.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string scrub_segment_utf8(std::string_view text) {
    const std::string hosts = replace_with_marker(text, backend_host_pattern(), kBackendHostMarker);
    // Hosts are already markers here, and the angle brackets of a marker end a path run, so a path
    // match cannot swallow one.
    const std::string files =
        replace_all(hosts, find_file_path, [](std::string_view t, const PathMatch& m, std::string& out) {
            out.append(scrub_path(t.substr(m.begin, m.end - m.begin)));
        });
    // Picks up folders without an extension, which the file rule passes over: "/home/ann/work)"
    // becomes "work)". The terminator lies outside path_end and is put back by the second append.
    return replace_all(files, find_user_path, [](std::string_view t, const PathMatch& m, std::string& out) {
        out.append(scrub_path(t.substr(m.begin, m.path_end - m.begin)));
        out.append(t.substr(m.path_end, m.end - m.path_end));
    });
}

}  // namespace

std::string scrub_path(std::string_view path) {
    std::string p(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    // Trailing slashes go first, or the last component would come out empty: "C:\Users\ann\" gives
    // "ann".
    const std::size_t last = p.find_last_not_of('/');
    if (last == std::string::npos) return {};
    p.resize(last + 1);
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string scrub_url(std::string_view url) {
    // Cut before decoding, so an escaped %3F in the path is not taken for the start of a query.
    const std::string_view kept = url.substr(0, url.find_first_of("?#"));
    // Decoded escapes can form bytes that are not UTF-8, hence the repair before the patterns
    // search them.
    const std::string decoded = text::utf8_lossy(percent_decode(kept));
    const std::string hosts = replace_with_marker(decoded, backend_host_pattern(), kBackendHostMarker);
    return replace_with_marker(hosts, uuid_pattern(), kUuidMarker);
}

std::string scrub_text_segment(std::string_view text) { return scrub_segment_utf8(as_utf8(text)); }

std::string scrub_string(std::string_view input) {
    const std::string text = as_utf8(input);
    std::string out;
    std::size_t copied = 0;
    for (auto m = url_pattern().find(text, 0); m; m = url_pattern().find(text, m->end())) {
        if (m->begin() > copied)
            out.append(scrub_segment_utf8(std::string_view(text).substr(copied, m->begin() - copied)));
        std::string_view url = std::string_view(text).substr(m->begin(), m->end() - m->begin());
        std::size_t keep = url.size();
        while (keep > 0 && kUrlTrailingPunctuation.find(url[keep - 1]) != std::string_view::npos) --keep;
        out.append(scrub_url(url.substr(0, keep)));
        out.append(url.substr(keep));
        copied = m->end();
    }
    if (copied == 0) return scrub_segment_utf8(text);
    if (copied < text.size()) out.append(scrub_segment_utf8(std::string_view(text).substr(copied)));
    return out;
}

}  // namespace ondrel::scrub
