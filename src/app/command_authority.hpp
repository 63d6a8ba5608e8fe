#pragma once
// Which window may call which command: the resolved permission table, consulted before any name lookup.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/permissions/glob_pattern.hpp"
#include "base/permissions/page_url.hpp"
#include "base/permissions/url_pattern.hpp"

namespace ondrel {

// Local: a page of the application's own; otherwise a remote page matching the pattern.
struct AccessContext {
    std::optional<UrlPattern> remote;

    bool is_local() const { return !remote.has_value(); }
    bool matches(const std::optional<PageUrl>& page) const;
};

struct AccessEntry {
    AccessContext context;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::string> scope;  // reference into the command scopes
};

struct ScopeValues {
    std::vector<nlohmann::ordered_json> allow;
    std::vector<nlohmann::ordered_json> deny;
};

// Who is calling: labels from our own window records, the page address from the web view.
struct CallSite {
    std::string_view window;
    std::string_view webview;
    std::string_view page_url;
};

class CommandAuthority {
public:
    // Command key -> entries; own commands by bare name, shell commands as "plugin:<service>|<command>".
    using EntryMap = std::map<std::string, std::vector<AccessEntry>, std::less<>>;
    using ScopeMap = std::map<std::string, ScopeValues, std::less<>>;

    // An empty table: it refuses every call.
    CommandAuthority() = default;
    CommandAuthority(EntryMap allowed, EntryMap denied, ScopeMap command_scopes, ScopeMap global_scopes,
                     bool has_app_manifest)
        : allowed_(std::move(allowed)),
          denied_(std::move(denied)),
          command_scopes_(std::move(command_scopes)),
          global_scopes_(std::move(global_scopes)),
          has_app_manifest_(has_app_manifest) {}

    bool allows(const CallSite& site, std::string_view key) const;
    // The web view of a window carries the window's label.
    bool allows(std::string_view label, std::string_view page_url, std::string_view key) const {
        return allows(CallSite{label, label, page_url}, key);
    }

    const EntryMap& allowed() const { return allowed_; }
    const EntryMap& denied() const { return denied_; }
    const ScopeMap& command_scopes() const { return command_scopes_; }
    const ScopeMap& global_scopes() const { return global_scopes_; }
    bool has_app_manifest() const { return has_app_manifest_; }

    // The allowed and denied scope values of a service for every caller; null when it has none.
    const ScopeValues* global_scope(std::string_view service) const;

    static std::string refusal_text(std::string_view key) {
        return "Command " + std::string(key) + " not allowed by ACL";
    }

private:
    EntryMap allowed_;
    EntryMap denied_;
    ScopeMap command_scopes_;
    ScopeMap global_scopes_;
    bool has_app_manifest_ = true;
};

}  // namespace ondrel
