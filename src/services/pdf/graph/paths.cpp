/*
 * Turns the path texts of operations into comparable paths and back. Texts are resolved against
 * the root, then compared by components or by a key derived from them, never by raw text alone.
 * Two visitor helpers know where each kind of operation keeps its inputs and outputs; reading,
 * resolving and replacing texts all go through them, so positions agree between these functions.
 */
#include "services/pdf/graph/paths.hpp"

#include <sys/stat.h>

#include <cctype>

#include "base/text/lossy_path.hpp"
#include "base/text/unicode_space.hpp"

namespace ondrel::pdf {

namespace {

using path_text::is_separator;

std::string backslashes_to_slashes(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

// Takes Op as a template parameter so that one walk serves const operations for reading and
// mutable ones for replacing. Split segments are visited in their stored order, which gives output
// indexes their meaning.
template <class Op, class F>
void for_each_output_text(Op& op, F&& f) {
    std::visit(
        [&f](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Split>) {
                for (auto& s : k.segments) f(s.output_path);
            } else if constexpr (std::is_same_v<K, Merge> || kOneSourceOneOutput<K>) {
                f(k.output_path);
            } else {
                static_assert(kUnhandledOperation<K>);
            }
        },
        op);
}

template <class Op, class F>
void for_each_input_text(Op& op, F&& f) {
    std::visit(
        [&f](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Merge>) {
                for (auto& s : k.source_paths) f(s);
            } else if constexpr (std::is_same_v<K, Split> || kOneSourceOneOutput<K>) {
                f(k.source_path);
            } else {
                static_assert(kUnhandledOperation<K>);
            }
        },
        op);
}

}  // namespace

// Besides a leading slash, a second character ':' or two leading backslashes count as absolute.
// "D:a.pdf" is therefore not joined to the root; it stays as it is and require_absolute turns it
// down later.
bool is_absolute_text(std::string_view text) {
    const auto t = text::trim_unicode(text);
    if (t.starts_with('/')) return true;
    if (t.size() < 2) return false;
    return t[1] == ':' || (t[0] == '\\' && t[1] == '\\');
}

// A single leading backslash does not make a text absolute: with root /r, "\sub\a.pdf" becomes
// /r/sub/a.pdf. Dot parts are not removed here, so "../a.pdf" becomes /r/../a.pdf and staying
// under the root must be checked separately.
Path resolve_under_root(const Path& root, std::string_view text) {
    const auto t = text::trim_unicode(text);
    if (is_absolute_text(t)) return Path(backslashes_to_slashes(t));
    auto rest = t;
    while (rest.starts_with('\\')) rest.remove_prefix(1);
    std::string joined = root.native();
    // A root that already ends in a separator, such as "/", gets no second one.
    if (joined.empty() || !is_separator(joined.back())) joined.push_back('/');
    joined += backslashes_to_slashes(rest);
    return Path(joined);
}

std::vector<Path> resolve_paths_under_root(const Path& root, const std::vector<std::string>& texts) {
    std::vector<Path> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(resolve_under_root(root, t));
    return out;
}

PathComponents path_components(const Path& p) { return PathComponents::split(p.native()); }

bool path_eq(const Path& a, const Path& b) {
    if (a.native() == b.native()) return true;
    return path_text::components_equal(path_components(a), path_components(b));
}

std::string path_key(const Path& p) { return path_text::comparison_key(path_components(p)); }

// Paths without a root come first, then prefixes decide regardless of ASCII case, then the parts
// one by one. Comparing parts puts "a/b" before "a-b", whereas comparing characters would reverse
// them because '-' sorts below '/'.
bool path_order_before(const Path& a, const Path& b) {
    const auto ca = path_components(a);
    const auto cb = path_components(b);
    if (ca.has_root != cb.has_root) return cb.has_root;
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (const auto pa = lower(ca.prefix), pb = lower(cb.prefix); pa != pb) return pa < pb;
    return ca.parts < cb.parts;
}

std::string path_file_name(const Path& p) {
    const auto c = path_components(p);
    if (c.parts.empty() || c.parts.back() == "..") return {};
    return c.parts.back();
}

// Keeps the style of the request: an absolute request gets an absolute answer. With root /r, the
// request "out/a.pdf" and the final path /r/out/b.pdf, the answer is "out/b.pdf".
std::string relative_to_root(const Path& root, std::string_view requested, const Path& final_path) {
    if (is_absolute_text(requested)) return text::path_to_string_lossy(final_path);
    const auto r = path_components(root);
    const auto f = path_components(final_path);
    // Without the root as its leading components, the final path has no relative form here and is
    // given in full.
    if (!path_text::starts_with_components(f, r)) return text::path_to_string_lossy(final_path);
    std::string rest;
    for (std::size_t i = r.parts.size(); i < f.parts.size(); ++i) {
        if (!rest.empty()) rest.push_back('/');
        rest += f.parts[i];
    }
    return text::utf8_lossy(rest);
}

// items_ keeps insertion order and index_ maps each key to its position there. A second path with
// the same key is refused, so the first spelling stays.
bool PathSet::insert(const Path& p) {
    auto [it, added] = index_.emplace(path_key(p), items_.size());
    if (added) items_.push_back(p);
    return added;
}

std::vector<std::string> operation_input_texts(const PdfEditOperation& op) {
    std::vector<std::string> out;
    for_each_input_text(op, [&out](const std::string& s) { out.push_back(s); });
    return out;
}

std::vector<std::string> operation_output_texts(const PdfEditOperation& op) {
    std::vector<std::string> out;
    for_each_output_text(op, [&out](const std::string& s) { out.push_back(s); });
    return out;
}

std::vector<Path> resolved_inputs(const Path& root, const PdfEditOperation& op) {
    return resolve_paths_under_root(root, operation_input_texts(op));
}

std::vector<Path> resolved_outputs(const Path& root, const PdfEditOperation& op) {
    return resolve_paths_under_root(root, operation_output_texts(op));
}

// Folders count as occupied too, unlike in path_is_file, since a name taken by a folder is not
// free for an output.
bool is_occupied(const Path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

bool path_is_file(const Path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Texts are compared after resolving, so a relative text matches an absolute old_path. For a Split
// with single_segment set, only that segment's output may change; for other operations the flag
// has no effect and every matching input and output is rewritten.
void replace_operation_path(PdfEditOperation& op, const Path& root, const Path& old_path, const std::string& new_text,
                            bool single_segment, std::size_t segment_index) {
    auto rewrite = [&](std::string& text) {
        if (path_eq(resolve_under_root(root, text), old_path)) text = new_text;
    };
    if (auto* split = std::get_if<Split>(&op); split != nullptr && single_segment) {
        if (segment_index < split->segments.size()) rewrite(split->segments[segment_index].output_path);
        return;
    }
    for_each_input_text(op, rewrite);
    for_each_output_text(op, rewrite);
}

// output_index counts in the order of operation_output_texts, as both use the same walk. An index
// past the last output changes nothing.
void replace_output_text(PdfEditOperation& op, std::size_t output_index, const std::string& new_text) {
    std::size_t n = 0;
    for_each_output_text(op, [&](std::string& text) {
        if (n++ == output_index) text = new_text;
    });
}

}  // namespace ondrel::pdf
