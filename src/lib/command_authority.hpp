#pragma once
// Which window may call which command: decided before any name lookup.

#include <string>
#include <string_view>

namespace ondrel {

class CommandAuthority {
public:
    // `label` comes from our own window record, `origin` from the web view's current address.
    bool allows(std::string_view label, std::string_view origin, std::string_view key) const;

    static std::string refusal_text(std::string_view key) {
        return "Command " + std::string(key) + " not allowed by ACL";
    }
};

}  // namespace ondrel
