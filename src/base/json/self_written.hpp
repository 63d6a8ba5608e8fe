#pragma once
// A record that writes its own JSON text, byte for byte as `append_dump` writes the value it stands
// for: records sent many times a second, or thousands of them in one answer, go out without being
// built as JSON values first. Such a record has a fixed shape, well within the nesting bound.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::json {

class SelfWritten {
public:
    virtual ~SelfWritten() = default;
    // Appends the record's text; `ensure_ascii` writes everything beyond ASCII escaped, as the library does.
    virtual void append_json(std::string& out, bool ensure_ascii) const = 0;
};

// The record's whole text.
std::string written_text(const SelfWritten& record, bool ensure_ascii = false);

// The pieces the writers use, each written as `append_dump` writes the value: a text, a text or null,
// an unsigned integer, a boolean.
void append_string(std::string& out, std::string_view text, bool ensure_ascii);
void append_string_or_null(std::string& out, const std::optional<std::string>& text, bool ensure_ascii);
void append_unsigned(std::string& out, std::uint64_t value);
inline void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace ondrel::json
