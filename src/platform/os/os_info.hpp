#pragma once
// What the page may know of the operating system (never the host name).

#include <optional>
#include <string>

namespace ondrel {

struct OsInfo {
    std::string platform = "linux";
    std::string os_type = "linux";
    std::string family = "unix";
    std::string arch;                   // "x86_64"
    std::string exe_extension;          // none on Linux
    std::string version;                // kernel release
    std::optional<std::string> locale;  // BCP 47, e.g. "en-US"; none for the C locale
};

OsInfo current_os_info();

// "de_DE.UTF-8@euro" -> "de-DE"; "C", "POSIX" or an empty value -> none.
std::optional<std::string> bcp47_from_posix_locale(std::string_view value);

}  // namespace ondrel
