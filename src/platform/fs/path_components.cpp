#include "platform/fs/path_components.hpp"

namespace ondrel::pathc {

std::filesystem::path Components::to_path() const {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return std::filesystem::path(out);
}

Components split(const std::filesystem::path& p) {
    const std::string& s = p.native();
    Components c;
    c.absolute = !s.empty() && s.front() == '/';
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '/') ++i;
        if (i >= s.size()) break;
        const std::size_t end = s.find('/', i);
        std::string part = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? s.size() : end;
        if (part == "." && (c.absolute || !c.parts.empty())) continue;
        c.parts.push_back(std::move(part));
    }
    return c;
}

bool equal(const std::filesystem::path& a, const std::filesystem::path& b) { return split(a) == split(b); }

bool starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix) {
    const auto cp = split(p);
    const auto cr = split(prefix);
    if (cp.absolute != cr.absolute || cr.parts.size() > cp.parts.size()) return false;
    for (std::size_t i = 0; i < cr.parts.size(); ++i) {
        if (cp.parts[i] != cr.parts[i]) return false;
    }
    return true;
}

std::optional<std::filesystem::path> relative_to(const std::filesystem::path& p, const std::filesystem::path& prefix) {
    if (!starts_with(p, prefix)) return std::nullopt;
    const auto cp = split(p);
    const auto n = split(prefix).parts.size();
    Components rest;
    rest.parts.assign(cp.parts.begin() + static_cast<std::ptrdiff_t>(n), cp.parts.end());
    return rest.to_path();
}

bool is_absolute(const std::filesystem::path& p) { return !p.native().empty() && p.native().front() == '/'; }

std::optional<std::filesystem::path> parent(const std::filesystem::path& p) {
    auto c = split(p);
    if (c.parts.empty()) return std::nullopt;
    c.parts.pop_back();
    return c.to_path();
}

bool is_name(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

std::optional<std::string> file_name(const std::filesystem::path& p) {
    const auto c = split(p);
    if (c.parts.empty() || !is_name(c.parts.back())) return std::nullopt;
    return c.parts.back();
}

std::vector<std::string> names(const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (auto& part : split(p).parts) {
        if (is_name(part)) out.push_back(std::move(part));
    }
    return out;
}

std::filesystem::path join(const std::filesystem::path& base, const std::string& part) {
    auto c = split(base);
    c.parts.push_back(part);
    return c.to_path();
}

std::filesystem::path join_relative(const std::filesystem::path& base, const std::filesystem::path& rel) {
    auto c = split(base);
    for (auto& part : split(rel).parts) {
        if (part != ".") c.parts.push_back(std::move(part));
    }
    return c.to_path();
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
