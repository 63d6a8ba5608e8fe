/*
 * Derives the application's folders from environment variables alone; it neither creates them nor
 * checks that they exist.
 */
#include "base/app_paths.hpp"

#include <cstdlib>

namespace ondrel {

std::filesystem::path xdg_base_folder(const char* name, const char* home_relative) {
    // An empty value fails this test too, its first character being the terminator, and so takes
    // the HOME default.
    if (const char* v = std::getenv(name); v != nullptr && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && home[0] != '\0') ? home : "/";
    return base / home_relative;
}

AppPaths AppPaths::from_environment() {
    AppPaths p;
    p.data_dir = xdg_base_folder("XDG_DATA_HOME", ".local/share") / kAppIdentifier;
    p.cache_dir = xdg_base_folder("XDG_CACHE_HOME", ".cache") / kAppIdentifier;
    // Built from data_dir, so it has to come after that assignment.
    p.log_dir = p.data_dir / "logs";
    const char* tmp = std::getenv("TMPDIR");
    p.temp_dir = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    return p;
}

}  // namespace ondrel
