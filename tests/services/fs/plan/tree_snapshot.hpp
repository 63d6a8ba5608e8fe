#pragma once
// A folder tree as text: every entry with its kind and, for files, its content.

#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto rel = std::filesystem::relative(e.path(), root).string();
        out[rel] = e.is_directory() ? "<dir>" : read_file(e.path());
    }
    return out;
}

}  // namespace ondrel::testing
