/*
 * Parses and orders version numbers by the Semantic Versioning rules. SemVer::parse refuses
 * malformed text, and compare relies on that when it turns numeric pre-release identifiers back
 * into integers. A leading "v" and the build part are accepted but not stored, so they affect
 * neither compare nor to_string.
 */
#include "services/updater/semver.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ondrel::updater {

namespace {

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "0" is fine but "01" is not. A value beyond 64 bits makes from_chars report an error, so it
// gives nullopt instead of wrapping.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool identifier_ok(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // The build part goes first because it may contain '-', which would otherwise look like the
    // start of a pre-release: "1.0.0+a-b" is a plain release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        if (build.empty()) return std::nullopt;
        while (!build.empty()) {
            const auto dot = build.find('.');
            if (!identifier_ok(build.substr(0, dot))) return std::nullopt;
            build = dot == std::string_view::npos ? std::string_view{} : build.substr(dot + 1);
            // Without this test the loop would end on the empty rest and accept "1.0.0+a.".
            if (dot != std::string_view::npos && build.empty()) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    SemVer v;
    std::string_view core = text;
    // Only the first dash separates; later ones belong to an identifier, so "1.0.0-x-y" has the
    // single identifier "x-y".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        std::string_view pre = text.substr(dash + 1);
        if (pre.empty()) return std::nullopt;
        for (;;) {
            const auto dot = pre.find('.');
            const auto id = pre.substr(0, dot);
            // An identifier made of digits must also be a valid number: "rc.01" is refused,
            // "rc.0a" is not. This keeps std::stoull in compare from throwing on parsed versions.
            if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
            if (dot == std::string_view::npos) break;
            pre = pre.substr(dot + 1);
        }
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto n = number(core.substr(0, dot));
        if (!n) return std::nullopt;
        *fields[i] = *n;
        core = i < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    return v;
}

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
    return s;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its pre-releases.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
        // Numbers compare by value, so "rc.2" ranks below "rc.10", which a text comparison would
        // reverse. A number ranks below a text identifier, and two texts compare byte by byte.
        if (an && bn) {
            const auto x = std::stoull(a.pre[i]), y = std::stoull(b.pre[i]);
            if (auto c = x <=> y; c != 0) return c;
        } else if (an != bn) {
            return an ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal, so the longer list ranks higher: "1.0.0-rc" comes before
    // "1.0.0-rc.1".
    return a.pre.size() <=> b.pre.size();
}

}  // namespace ondrel::updater
