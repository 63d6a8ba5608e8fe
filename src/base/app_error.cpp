/*
 * Renders an AppError as display text, debug text or JSON, with the names and prefixes taken from
 * one table indexed by the error's kind. Errno values enter as Io errors whose text is built here.
 */
#include "base/app_error.hpp"

#include <fmt/format.h>
#include <array>
#include <cstring>

namespace ondrel {

namespace {
struct KindNames {
    std::string_view name;
    std::string_view prefix;
};
// Indexed by the enumerator's numeric value, so the rows must keep the order of AppErrorKind; a
// kind without a row would read past the end.
constexpr std::array<KindNames, 10> kNames{{
    {"Io", "IO error: "},
    {"FileSystem", "File system error: "},
    {"PathValidation", "Path validation error: "},
    {"PathOutsideGrant", "Path outside granted access: "},
    {"PlanValidation", "Plan validation error: "},
    {"Serialization", "Serialization error: "},
    {"Upload", "Upload error: "},
    {"Network", "Network request error: "},
    {"StorageNotFound", "Storage object not found: "},
    {"Database", "Database error: "},
}};
}  // namespace

std::string_view variant_name(AppErrorKind kind) { return kNames[static_cast<size_t>(kind)].name; }
std::string_view display_prefix(AppErrorKind kind) { return kNames[static_cast<size_t>(kind)].prefix; }

std::string os_error_text(int err) {
    // Null for a number the C library does not know, so 9999 becomes "Unknown error 9999 (os error
    // 9999)".
    const char* desc = strerrordesc_np(err);
    std::string text = desc ? desc : fmt::format("Unknown error {}", err);
    return fmt::format("{} (os error {})", text, err);
}

AppError AppError::from_errno(int err) { return io(os_error_text(err)); }

std::string_view AppError::variant_name() const { return ondrel::variant_name(kind_); }

std::string AppError::display() const {
    std::string out(display_prefix(kind_));
    out += message_;
    return out;
}

std::string AppError::debug() const {
    std::string out(variant_name());
    out += "(\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative, which would put them under the
    // 0x20 test below; they pass unchanged.
    for (unsigned char c : message_) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += "\")";
    return out;
}

nlohmann::ordered_json AppError::to_json() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j[std::string(variant_name())] = message_;
    return j;
}

}  // namespace ondrel
