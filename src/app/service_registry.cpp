/*
 * Keeps the service names in registration order and the handlers in a map under the whole
 * "plugin:<service>|<command>" key, so that a lookup needs no splitting. Adding a command also
 * registers its service, once.
 */
#include "app/service_registry.hpp"

#include <algorithm>

namespace ondrel {

void ServiceRegistry::add_service(std::string name) {
    if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(std::move(name));
}

void ServiceRegistry::add_command(const std::string& service, const std::string& command, ServiceCommandFn fn) {
    add_service(service);
    commands_["plugin:" + service + "|" + command] = std::move(fn);
}

const ServiceCommandFn* ServiceRegistry::find(std::string_view key) const {
    const auto it = commands_.find(key);
    return it == commands_.end() ? nullptr : &it->second;
}

std::optional<std::pair<std::string, std::string>> ServiceRegistry::split_key(std::string_view key) {
    if (!key.starts_with("plugin:")) return std::nullopt;
    // Seven is the length of "plugin:". For "plugin:os|" the bar is then the last character, so
    // the empty command is refused.
    key.remove_prefix(7);
    const auto bar = key.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == key.size()) return std::nullopt;
    return std::pair{std::string(key.substr(0, bar)), std::string(key.substr(bar + 1))};
}

}  // namespace ondrel
