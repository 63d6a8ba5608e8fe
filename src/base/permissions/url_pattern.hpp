#pragma once
// Remote page patterns such as "asset://localhost/*": scheme, host and path, each a glob.
// A pattern without a path stands for the root path "/". Query and fragment are never compared.

#include <expected>
#include <string>
#include <string_view>

#include "base/permissions/glob_pattern.hpp"
#include "base/permissions/page_url.hpp"

namespace ondrel {

class UrlPattern {
public:
    static std::expected<UrlPattern, std::string> compile(std::string_view text);

    bool matches(const PageUrl& url) const;
    const std::string& text() const { return text_; }

private:
    UrlPattern(std::string text, GlobPattern scheme, GlobPattern authority, GlobPattern path)
        : text_(std::move(text)),
          scheme_(std::move(scheme)),
          authority_(std::move(authority)),
          path_(std::move(path)) {}

    std::string text_;
    GlobPattern scheme_;
    GlobPattern authority_;
    GlobPattern path_;
};

}  // namespace ondrel
