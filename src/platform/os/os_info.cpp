/*
 * Fills an OsInfo from uname and the locale variables, turning a POSIX locale name into a language
 * tag.
 */
#include "platform/os/os_info.hpp"

#include <sys/utsname.h>

#include <cstdlib>

namespace ondrel {

std::optional<std::string> bcp47_from_posix_locale(std::string_view value) {
    // With neither mark present, substr keeps the whole text. "C.UTF-8" is cut to "C" and so gives
    // none.
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    std::string out(value);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

OsInfo current_os_info() {
    OsInfo info;
    struct utsname u {};
    if (::uname(&u) == 0) {
        info.arch = u.machine;
        info.version = u.release;
    }
    // The same precedence as the C library: LC_ALL, then LC_MESSAGES, then LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first non-empty variable decides, even when it converts to none: LC_ALL=C hides
        // LANG=de_DE.UTF-8.
        if (const char* v = std::getenv(var); v != nullptr && *v != '\0') {
            info.locale = bcp47_from_posix_locale(v);
            break;
        }
    }
    return info;
}

}  // namespace ondrel
