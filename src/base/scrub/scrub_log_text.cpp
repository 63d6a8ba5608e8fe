#include "base/scrub/scrub_log_text.hpp"

#include "base/scrub/pcre_pattern.hpp"
#include "base/scrub/scrub_text.hpp"

namespace ondrel::scrub {

namespace {

// A bearer credential, a JWT, a backend key, or a `name=value` / `"name":"value"` pair whose name says
// credential; the groups are what stays of a match.
const Pattern& credential_pattern() {
    static const Pattern pattern(
        R"((?i)((?:bearer|basic)\s+)\S+|\beyJ[\w-]+\.[\w-]+\.[\w-]*|\bsb_(?:publishable|secret)_[\w-]+)"
        R"(|((?:access|refresh)_?token|api_?key|apikey|password|secret)(["']?\s*[:=]\s*["']?)[^\s"'&,;]+)");
    return pattern;
}

}  // namespace

std::string scrub_log_text(std::string_view text) {
    const std::string scrubbed = scrub_string(text);
    std::string out;
    std::size_t copied = 0;
    for (auto m = credential_pattern().find(scrubbed, 0); m; m = credential_pattern().find(scrubbed, m->end())) {
        out.append(scrubbed, copied, m->begin() - copied);
        for (std::size_t g = 1; g < m->groups.size(); ++g) out.append(m->groups[g].of(scrubbed));
        out.append(kRedacted);
        copied = m->end();
        if (m->end() == m->begin()) break;
    }
    out.append(scrubbed, copied);
    return out;
}

}  // namespace ondrel::scrub
