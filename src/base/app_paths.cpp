#include "base/app_paths.hpp"

#include <cstdlib>

namespace ondrel {

namespace {
std::filesystem::path env_dir(const char* name, const char* home_relative) {
    if (const char* v = std::getenv(name); v != nullptr && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && home[0] != '\0') ? home : "/";
    return base / home_relative;
}
}  // namespace

AppPaths AppPaths::from_environment() {
    AppPaths p;
    p.data_dir = env_dir("XDG_DATA_HOME", ".local/share") / kAppIdentifier;
    p.cache_dir = env_dir("XDG_CACHE_HOME", ".cache") / kAppIdentifier;
    p.log_dir = p.data_dir / "logs";
    const char* tmp = std::getenv("TMPDIR");
    p.temp_dir = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    return p;
}

}  // namespace ondrel
