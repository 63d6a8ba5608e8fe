/*
 * Accepts a calendar text by size and markers alone, without parsing it. White space around the
 * outer markers is ignored for the test, but the caller's text is not changed.
 */
#include "commands/calendar/ics_payload.hpp"

#include "base/text/unicode_space.hpp"

namespace ondrel {

Status validate_ics_payload(std::string_view ics) {
    // A text of exactly kMaxIcsBytes passes; a longer one is refused before any search.
    if (ics.size() > kMaxIcsBytes) return fail(AppError::path_validation("Calendar event exceeds maximum size"));
    const bool framed = text::trim_start_unicode(ics).starts_with("BEGIN:VCALENDAR") &&
                        ics.find("BEGIN:VEVENT") != std::string_view::npos &&
                        ics.find("END:VEVENT") != std::string_view::npos &&
                        text::trim_end_unicode(ics).ends_with("END:VCALENDAR");
    if (!framed) return fail(AppError::path_validation("Calendar event is not a valid VCALENDAR payload"));
    return {};
}

}  // namespace ondrel
