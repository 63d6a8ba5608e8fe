#include "services/fs/plan/plan_paths.hpp"

namespace ondrel::plan {

PathComponents normalized_path_key(std::string_view text) {
    const PathComponents raw = PathComponents::split(text);
    PathComponents out{raw.prefix, raw.has_root, {}};
    for (const auto& part : raw.parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.parts.empty()) out.parts.pop_back();
            continue;
        }
        out.parts.push_back(part);
    }
    return out;
}

bool paths_equal_normalized(std::string_view a, std::string_view b) {
    return components_equal(normalized_path_key(a), normalized_path_key(b));
}

bool path_within_normalized(std::string_view container, std::string_view candidate) {
    return path_text::starts_with_components(normalized_path_key(candidate), normalized_path_key(container));
}

std::size_t separator_depth(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += path_text::is_separator(c) ? 1 : 0;
    return n;
}

}  // namespace ondrel::plan
