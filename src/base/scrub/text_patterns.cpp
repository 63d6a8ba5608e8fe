#include "base/scrub/text_patterns.hpp"

#include <string>

namespace ondrel::scrub {

namespace {

// Word characters as Unicode defines them for word boundaries; PCRE2's own \w leaves out marks.
constexpr std::string_view kWordClass = R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}])";

std::string escaped(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (c == '.') out += '\\';
        out += c;
    }
    return out;
}

// A boundary before (after) a word character is the absence of a word character behind (ahead).
std::string word_start() { return "(?<!" + std::string(kWordClass) + ")"; }
std::string word_end() { return "(?!" + std::string(kWordClass) + ")"; }

}  // namespace

const Pattern& url_pattern() {
    // White space is the White_Space property (U+0085 and U+00A0 included).
    static const Pattern p(R"((?i)(?:https?|wss?)://[^\p{White_Space}"'<>]+)");
    return p;
}

const Pattern& uuid_pattern() {
    static const Pattern p(word_start() +
                           "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}" + word_end());
    return p;
}

const Pattern& backend_host_pattern() {
    static const Pattern p(word_start() + "[a-z0-9]{20}\\." + escaped(kBackendProjectDomain) + word_end());
    return p;
}

}  // namespace ondrel::scrub
