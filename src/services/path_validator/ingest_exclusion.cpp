/*
 * Judges an entry in up to two passes: the path as written under the root as written, then the
 * canonical forms of both when either differs. A pass tests the entry's own name, then the names
 * between root and entry, then asks the probe about the folders on the way. Both passes use the
 * metadata the caller handed in, so it is not read again for the canonical path.
 */
#include "services/path_validator/ingest_exclusion.hpp"

#include "base/text/lossy_path.hpp"
#include "platform/fs/path_components.hpp"
#include "services/path_validator/picked_root.hpp"

namespace ondrel {

bool HiddenAttributeProbe::is_hidden(const std::filesystem::path&) const { return false; }

const HiddenAttributeProbe& no_hidden_attributes() {
    static const HiddenAttributeProbe probe;
    return probe;
}

bool is_excluded_file_name(std::string_view name, const FileMeta& meta) {
    if (meta.hidden) return true;
    if (name.empty()) return false;
    // Only A to Z are folded, so "Agents.MD" matches whatever the locale.
    if (name.size() == 9) {
        constexpr std::string_view kAgents = "agents.md";
        bool same = true;
        for (std::size_t i = 0; i < 9 && same; ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == kAgents[i];
        }
        if (same) return true;
    }
    if (name.starts_with("~$")) return true;
    return name.starts_with(".");
}

bool is_excluded_entry(const std::filesystem::path& path, const std::filesystem::path& root, const FileMeta& meta,
                       const HiddenAttributeProbe& hidden) {
    if (pathc::equal(path, root)) return false;
    const auto last = pathc::file_name(path);
    // A missing name or one that is not valid UTF-8 becomes empty, which none of the name rules
    // just below match.
    const std::string name = (last && text::is_valid_utf8(*last)) ? *last : std::string();
    // Folders are tested for the hidden flag and a leading dot only: a folder named "agents.md" or
    // "~$x" stays in.
    if (meta.real_directory()) {
        if (meta.hidden || name.starts_with(".")) return true;
    } else if (is_excluded_file_name(name, meta)) {
        return true;
    }

    std::vector<std::string> parts;
    std::filesystem::path W;
    if (auto rel = pathc::relative_to(path, root)) {
        parts = pathc::split(*rel).parts;
        W = root;
    } else {
        const auto all = pathc::split(path);
        parts = all.parts;
        if (all.absolute) W = "/";
    }
    pathc::Components named;
    for (const auto& part : parts) {
        if (pathc::is_name(part)) named.parts.push_back(part);
    }
    if (has_dot_hidden_component(named.to_path(), meta.real_directory() ? PathKind::Directory : PathKind::File)) {
        return true;
    }
    // The last part is left out because its hidden flag is already in `meta`. For root /r and
    // a/b/c.txt the probe sees /r/a and /r/a/b. A ".." still moves W but is not probed itself.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        W = pathc::join(W, parts[i]);
        if (pathc::is_name(parts[i]) && path_exists(W) && hidden.is_hidden(W)) return true;
    }
    return false;
}

bool is_excluded_from_ingest(const std::filesystem::path& path, const std::filesystem::path& root, const FileMeta& meta,
                             const HiddenAttributeProbe& hidden) {
    if (is_excluded_entry(path, root, meta, hidden)) return true;
    auto cp = canonicalize(path);
    auto cr = canonicalize(root);
    // An entry that cannot be resolved counts as excluded.
    if (!cp || !cr) return true;
    // With both already canonical, a second pass would only repeat the first.
    if (pathc::equal(*cp, path) && pathc::equal(*cr, root)) return false;
    return is_excluded_entry(*cp, *cr, meta, hidden);
}

}  // namespace ondrel
