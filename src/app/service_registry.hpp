#pragma once
// Shell services the page calls by "plugin:<service>|<command>" keys.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/strict_reader.hpp"
#include "commands/app.hpp"

namespace ondrel {

class CommandAuthority;

struct ServiceCallContext {
    App& app;
    std::string window_label;
    std::string origin;
    // The table that admitted the call; services read their global scopes from it.
    const CommandAuthority* authority = nullptr;
};

// A service answers a value, or an error value (usually a text) that the page receives as it is.
using ServiceResult = std::expected<json::Json, json::Json>;
using ServiceCommandFn = std::function<ServiceResult(ServiceCallContext&, const json::Json& args)>;

class ServiceRegistry {
public:
    // Services are registered in a fixed order at start-up; the order is kept.
    void add_service(std::string name);
    void add_command(const std::string& service, const std::string& command, ServiceCommandFn fn);

    const std::vector<std::string>& services() const { return order_; }
    const ServiceCommandFn* find(std::string_view key) const;

    // Splits "plugin:<service>|<command>".
    static std::optional<std::pair<std::string, std::string>> split_key(std::string_view key);

private:
    std::vector<std::string> order_;
    std::map<std::string, ServiceCommandFn, std::less<>> commands_;
};

}  // namespace ondrel
