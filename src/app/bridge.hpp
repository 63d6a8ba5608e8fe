#pragma once
// The route of every call from a page: permission check, shell service or command dispatch, one answer.

#include <optional>
#include <string>

#include "app/command_authority.hpp"
#include "app/service_registry.hpp"
#include "commands/command.hpp"
#include "platform/shell/page_calls.hpp"

namespace ondrel {

struct Bridge final : PageCalls {
    Bridge(App& app, const CommandAuthority& authority, const ServiceRegistry& services)
        : app(app), authority(authority), services(services) {}

    App& app;
    const CommandAuthority& authority;
    const ServiceRegistry& services;

    void handle(PageCall call) const override;
};

}  // namespace ondrel
