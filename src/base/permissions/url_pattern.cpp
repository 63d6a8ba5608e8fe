/*
 * Compiles page patterns by splitting them with the same parser as page addresses, so both sides
 * are lower-cased and divided alike, then matches part by part.
 */
#include "base/permissions/url_pattern.hpp"

namespace ondrel {

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
    const std::string quoted = "`" + std::string(text) + "`";
    const auto parsed = PageUrl::parse(text);
    if (!parsed || !parsed->hierarchical) return std::unexpected("URL pattern " + quoted + " is not an absolute URL");
    if (parsed->authority.empty()) return std::unexpected("URL pattern " + quoted + " has no host");
    // Tested on the original text, because parsing has already dropped the query and fragment.
    if (text.find_first_of("?#") != std::string_view::npos) {
        return std::unexpected("URL pattern " + quoted + " must not have a query or fragment");
    }
    // The scheme cannot hold a "*", since the parser refuses it there; wildcards work in authority
    // and path.
    auto scheme = GlobPattern::compile(parsed->scheme);
    auto authority = GlobPattern::compile(parsed->authority);
    auto path = GlobPattern::compile(parsed->path);
    if (!scheme) return std::unexpected("URL pattern " + quoted + ": " + scheme.error());
    if (!authority) return std::unexpected("URL pattern " + quoted + ": " + authority.error());
    if (!path) return std::unexpected("URL pattern " + quoted + ": " + path.error());
    return UrlPattern(std::string(text), std::move(*scheme), std::move(*authority), std::move(*path));
}

bool UrlPattern::matches(const PageUrl& url) const {
    // All parts must match. A "*" also crosses slashes, so the path "/a*" covers "/a/b".
    return url.hierarchical && scheme_.matches(url.scheme) && authority_.matches(url.authority) &&
           path_.matches(url.path);
}

}  // namespace ondrel
