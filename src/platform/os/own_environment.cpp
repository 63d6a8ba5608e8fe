/*
 * Keeps one process-wide list of the names set here and filters the environment by it when a copy
 * without them is asked for.
 */
#include "platform/os/own_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace ondrel {

namespace {

std::vector<std::string>& names() {
    static std::vector<std::string> set;
    return set;
}

}  // namespace

void set_own_variable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    // A name set twice gets its new value but stays listed once.
    if (std::ranges::find(names(), name) == names().end()) names().push_back(name);
}

const std::vector<std::string>& own_variable_names() { return names(); }

std::vector<std::string> environment_without_own_variables() {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // The name ends at the first '=', so "A=b=c" is looked up as "A".
        const std::string_view name = text.substr(0, text.find('='));
        if (std::ranges::find(names(), name) == names().end()) kept.emplace_back(text);
    }
    return kept;
}

}  // namespace ondrel
