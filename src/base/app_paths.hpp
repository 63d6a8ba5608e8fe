#pragma once
// The application's folders: data, cache and log under the XDG base folders, and the system's
// temporary folder.

#include <filesystem>
#include <string>

namespace ondrel {

inline constexpr const char* kAppIdentifier = "com.ondrel.app";

// An XDG base folder: the variable's value when it is an absolute path, else `home_relative` under HOME
// (or "/" without one).
std::filesystem::path xdg_base_folder(const char* variable, const char* home_relative);

struct AppPaths {
    std::filesystem::path data_dir;   // $XDG_DATA_HOME/com.ondrel.app
    std::filesystem::path cache_dir;  // $XDG_CACHE_HOME/com.ondrel.app
    std::filesystem::path log_dir;    // <data_dir>/logs
    std::filesystem::path temp_dir;   // $TMPDIR or /tmp

    // From the environment; HOME is the fallback root of the XDG defaults.
    static AppPaths from_environment();
};

}  // namespace ondrel
