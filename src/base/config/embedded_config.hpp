#pragma once
// The data files of config/, compiled into the program (see cmake/config_data.cmake).

#include <optional>
#include <span>
#include <string_view>

namespace ondrel {

struct EmbeddedConfigFile {
    std::string_view path;  // relative to config/, e.g. "capabilities/main-window.json"
    std::string_view text;
};

// Sorted by path.
std::span<const EmbeddedConfigFile> embedded_config_files();

inline std::optional<std::string_view> embedded_config_file(std::string_view path) {
    for (const auto& f : embedded_config_files()) {
        if (f.path == path) return f.text;
    }
    return std::nullopt;
}

}  // namespace ondrel
