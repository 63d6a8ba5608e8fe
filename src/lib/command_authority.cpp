#include "lib/command_authority.hpp"

namespace ondrel {

bool CommandAuthority::allows(std::string_view label, std::string_view /*origin*/, std::string_view key) const {
    // Own commands belong to the main window alone; shell services are refused until they are wired.
    if (key.starts_with("plugin:")) return false;
    return label == "main";
}

}  // namespace ondrel
