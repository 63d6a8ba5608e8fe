#include "platform/fs/path_components.hpp"

#include <string_view>

#include "base/text/part_sequence.hpp"

namespace ondrel::pathc {

std::filesystem::path Components::to_path() const {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return std::filesystem::path(out);
}

namespace {

// Appends the parts of `p` to `out` in the `to_path` form; `keep` gives how many (all when npos).
std::size_t append_parts(std::string& out, const std::filesystem::path& p, std::size_t keep = std::string::npos) {
    PartCursor c(p.native());
    std::string_view part;
    std::size_t n = 0;
    while (n < keep && c.next(part)) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
        ++n;
    }
    return n;
}

std::size_t count_parts(const std::filesystem::path& p) {
    PartCursor c(p.native());
    std::string_view part;
    std::size_t n = 0;
    while (c.next(part)) ++n;
    return n;
}

// Where the text after the parts of `prefix` begins in `p` when `p` starts with them, else npos. That
// text is empty or opens with "/", unless `prefix` has no parts: then it is the whole of `p`.
std::size_t prefix_end(std::string_view p, std::string_view prefix) {
    // The usual case, a prefix written byte for byte: the cursor of `p` reads the same bytes in the same
    // state as the cursor of `prefix`, so the same parts, and the part after them cannot run on.
    if (!prefix.empty() && p.starts_with(prefix) && (p.size() == prefix.size() || p[prefix.size()] == '/')) {
        return prefix.size();
    }
    PartCursor cp(p);
    PartCursor cr(prefix);
    if (cp.absolute() != cr.absolute()) return std::string::npos;
    std::string_view a;
    std::string_view b;
    while (cr.next(b)) {
        if (!cp.next(a) || a != b) return std::string::npos;
    }
    return cp.position();
}

}  // namespace

Components split(const std::filesystem::path& p) {
    PartCursor cursor(p.native());
    Components c;
    c.absolute = cursor.absolute();
    std::string_view part;
    while (cursor.next(part)) c.parts.emplace_back(part);
    return c;
}

bool equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return is_absolute(a) == is_absolute(b) && same_parts(a.native(), b.native());
}

bool starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix) {
    return prefix_end(p.native(), prefix.native()) != std::string::npos;
}

std::optional<std::string_view> remainder(std::string_view p, std::string_view prefix) {
    const std::size_t end = prefix_end(p, prefix);
    if (end == std::string::npos) return std::nullopt;
    // Read on its own the rest gives the parts the cursor of `p` would go on to give: after a part it
    // opens with "/", so a "." in it is dropped just the same.
    return p.substr(end);
}

bool same_parts(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Up to the first byte where they differ both cursors read the same bytes in the same state: both
    // start at the last separator before it.
    std::size_t differ = 0;
    while (differ < a.size() && differ < b.size() && a[differ] == b[differ]) ++differ;
    const std::size_t sep = differ == 0 ? std::string_view::npos : a.rfind('/', differ - 1);
    const std::size_t from = sep == std::string_view::npos ? 0 : sep;
    PartCursor ca(a, from);
    PartCursor cb(b, from);
    return text::same_part_sequence(ca, cb);
}

std::optional<std::filesystem::path> relative_to(const std::filesystem::path& p, const std::filesystem::path& prefix) {
    const auto rest = remainder(p.native(), prefix.native());
    if (!rest) return std::nullopt;
    PartCursor cp(*rest);
    std::string_view part;
    std::string out;
    while (cp.next(part)) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return std::filesystem::path(std::move(out));
}

bool is_absolute(const std::filesystem::path& p) { return !p.native().empty() && p.native().front() == '/'; }

std::optional<std::string> parent_text(const std::filesystem::path& p) {
    const std::size_t n = count_parts(p);
    if (n == 0) return std::nullopt;
    std::string out = is_absolute(p) ? "/" : "";
    append_parts(out, p, n - 1);
    return out;
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& p) {
    auto text = parent_text(p);
    if (!text) return std::nullopt;
    return std::filesystem::path(std::move(*text));
}

bool is_name(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

std::optional<std::string> file_name(const std::filesystem::path& p) {
    // A last segment that is neither empty nor "." is the cursor's last part.
    const std::string_view t = p.native();
    const auto slash = t.rfind('/');
    const std::string_view tail = slash == std::string_view::npos ? t : t.substr(slash + 1);
    if (!tail.empty() && tail != ".") {
        if (tail == "..") return std::nullopt;
        return std::string(tail);
    }
    PartCursor c(p.native());
    std::string_view part;
    std::string_view last;
    bool any = false;
    while (c.next(part)) {
        last = part;
        any = true;
    }
    if (!any || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

std::vector<std::string> names(const std::filesystem::path& p) {
    std::vector<std::string> out;
    PartCursor c(p.native());
    std::string_view part;
    while (c.next(part)) {
        if (part != "." && part != "..") out.emplace_back(part);
    }
    return out;
}

std::filesystem::path join(const std::filesystem::path& base, const std::string& part) {
    std::string out = is_absolute(base) ? "/" : "";
    const std::size_t n = append_parts(out, base);
    if (n > 0) out += '/';
    out += part;
    return std::filesystem::path(std::move(out));
}

std::filesystem::path join_relative(const std::filesystem::path& base, const std::filesystem::path& rel) {
    std::string out = is_absolute(base) ? "/" : "";
    std::size_t n = append_parts(out, base);
    PartCursor c(rel.native());
    std::string_view part;
    while (c.next(part)) {
        if (part == ".") continue;
        if (n++ > 0) out += '/';
        out += part;
    }
    return std::filesystem::path(std::move(out));
}

std::string key(const std::filesystem::path& p) {
    const auto c = split(p);
    std::string out = c.absolute ? "/" : "";
    for (const auto& part : c.parts) {
        out += part;
        out += '\0';
    }
    return out;
}

}  // namespace ondrel::pathc
