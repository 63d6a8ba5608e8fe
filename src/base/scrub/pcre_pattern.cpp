/*
 * Wraps one compiled PCRE2 pattern and turns the library's offset vector into a PatternMatch. The
 * constructor makes the compiled code that the destructor frees, and find allocates its own match
 * data on each call, so searches leave nothing behind in the object.
 */
#include "base/scrub/pcre_pattern.hpp"

// Must come before the include: the width maps the generic names to the 8-bit library, whose code
// type the header forward-declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ondrel::scrub {

Pattern::Pattern(std::string_view text, bool dollar_end_only) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Not PCRE2_MATCH_INVALID_UTF: it rescans the subject on every call, and callers hand valid text.
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (dollar_end_only) options |= PCRE2_DOLLAR_ENDONLY;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset, nullptr);
    if (code_ == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::logic_error("pattern does not compile at " + std::to_string(offset) + ": " +
                               reinterpret_cast<const char*>(message));
    }
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::optional<PatternMatch> Pattern::find(std::string_view text, std::size_t from) const {
    // A start equal to the size is allowed, since a pattern may still match the empty end.
    if (from > text.size()) return std::nullopt;
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return std::nullopt;
    // The caller hands valid UTF-8; skipping the check keeps repeated searches linear.
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, PCRE2_NO_UTF_CHECK,
                               data.get(), nullptr);
    // Negative means no match or a failed search, and both end as no match.
    if (rc <= 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    PatternMatch m;
    m.groups.resize(pairs);
    // rc is the highest group that took part plus one. With three groups of which only the first
    // matched, pairs is 4 and rc is 2, so groups 2 and 3 keep npos yet can still be indexed.
    for (uint32_t i = 0; i < pairs && i < static_cast<uint32_t>(rc); ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) continue;
        m.groups[i] = {ovector[2 * i], ovector[2 * i + 1]};
    }
    return m;
}

}  // namespace ondrel::scrub
