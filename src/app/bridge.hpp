#pragma once
// The road of every call from a page: permission check, shell service or command dispatch, one answer.

#include <optional>
#include <string>

#include "commands/command.hpp"
#include "app/command_authority.hpp"
#include "app/service_registry.hpp"

namespace ondrel {

struct PageCall {
    std::string window_label;  // from our own window record, never from the page
    std::string origin;        // from the web view's current address
    std::string key;           // command name or "plugin:<service>|<command>"
    std::string args_json;     // argument object as text
    AnswerFn answer;
    // The arguments already parsed within the bounds (the headless protocol reads each line whole); when
    // set, `args_json` is not read.
    std::optional<Json> args = std::nullopt;
};

struct Bridge {
    App& app;
    const CommandAuthority& authority;
    const ServiceRegistry& services;

    void handle(PageCall call) const;
};

}  // namespace ondrel
