#pragma once
// The address of the page that makes a call, as far as permissions look at it.

#include <optional>
#include <string>
#include <string_view>

namespace ondrel {

// The app's own pages are served from this origin; any other page is remote.
inline constexpr std::string_view kAppOrigin = "ondrel://localhost";

struct PageUrl {
    std::string scheme;     // lower case
    std::string authority;  // lower case; empty for addresses without "//"
    std::string path;       // "/" when a hierarchical address has none; query and fragment dropped
    bool hierarchical = false;

    static std::optional<PageUrl> parse(std::string_view text);

    // A page of the application's own: "ondrel://localhost" with any path.
    bool is_app_page() const { return hierarchical && scheme == "ondrel" && authority == "localhost"; }
};

}  // namespace ondrel
