/*
 * Turns JSON permission files into the table a CommandAuthority holds. A Catalogue is built first
 * from the app manifest and the service manifests, and it checks that every set resolves. Each
 * capability is then applied to it: its permission references are expanded, and every command they
 * reach gets one entry per kind of page the capability admits, while scope values are gathered per
 * service. The checks report through fault(), which throws, so a failed run returns no partly
 * filled table.
 */
#include "app/permissions/resolve_authority.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "base/config/embedded_config.hpp"

namespace ondrel {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kAppManifestName = "__app-acl__";

// Marked noreturn so that a function such as parse may end in it without returning a value.
[[noreturn]] void fault(const std::string& text) { throw std::invalid_argument(text); }

// One permission may allow some commands, deny others and carry scope values at the same time.
struct Permission {
    std::vector<std::string> allow;  // command names
    std::vector<std::string> deny;
    ScopeValues scope;
};

// Permissions and sets have separate maps but share one way of being referred to; expand looks
// among the sets first.
struct Manifest {
    std::string name;
    bool is_app = false;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, std::vector<std::string>, std::less<>> sets;

    // The key under which a page calls the command.
    std::string key(std::string_view command) const {
        // With is_app set, open_file stays open_file. A command set_title in a manifest named
        // core:window becomes plugin:window|set_title, the five characters of the prefix being cut
        // off.
        if (is_app) return std::string(command);
        std::string_view service = name;
        if (service.starts_with("core:")) service.remove_prefix(5);
        return "plugin:" + std::string(service) + "|" + std::string(command);
    }
    std::string service() const {
        std::string_view service = name;
        if (service.starts_with("core:")) service.remove_prefix(5);
        return std::string(service);
    }
};

Json parse(std::string_view text, const std::string& what) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        fault(what + ": not valid JSON: " + e.what());
    }
}

// Unknown keys are refused so that a misspelt one, say denny for deny, stops the run instead of
// silently dropping a rule.
void only_keys(const Json& obj, std::initializer_list<std::string_view> keys, const std::string& what) {
    if (!obj.is_object()) fault(what + ": expected an object");
    for (const auto& [k, v] : obj.items()) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) fault(what + ": unknown key `" + k + "`");
    }
}

// An absent list is a fault only when required and otherwise reads as empty. A list that is
// present but empty passes in both cases.
std::vector<std::string> strings(const Json& obj, std::string_view key, const std::string& what, bool required) {
    const auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) fault(what + ": missing `" + std::string(key) + "`");
        return {};
    }
    if (!it->is_array()) fault(what + ": `" + std::string(key) + "` must be a list");
    std::vector<std::string> out;
    for (const auto& v : *it) {
        if (!v.is_string() || v.get<std::string>().empty()) {
            fault(what + ": `" + std::string(key) + "` must hold non-empty texts");
        }
        out.push_back(v.get<std::string>());
    }
    return out;
}

// The values stay as the JSON they are; only the list around them is checked.
std::vector<Json> scope_values(const Json& obj, std::string_view key, const std::string& what) {
    const auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (!it->is_array()) fault(what + ": scope `" + std::string(key) + "` must be a list");
    return {it->begin(), it->end()};
}

void add_permission(Manifest& m, std::string id, Permission p) {
    // The id is passed as a copy, since the fault text still needs it. As underscores become
    // hyphens, the commands a_b and a-b both give allow-a-b and meet here as duplicates.
    if (!m.permissions.emplace(id, std::move(p)).second) fault(m.name + ": duplicate permission `" + id + "`");
}

void add_command_permissions(Manifest& m, const std::vector<std::string>& commands) {
    for (const auto& c : commands) {
        // The identifier is hyphenated but the list keeps the command as written: open_file yields
        // allow-open-file and deny-open-file, both naming open_file.
        add_permission(m, permission_identifier("allow-", c), Permission{{c}, {}, {}});
        add_permission(m, permission_identifier("deny-", c), Permission{{}, {c}, {}});
    }
}

Manifest read_app_manifest(std::string_view text) {
    const std::string what = "app permission manifest";
    const Json j = parse(text, what);
    only_keys(j, {"identifier", "commands", "sets"}, what);
    if (j.value("identifier", "") != kAppManifestName)
        fault(what + ": identifier must be " + std::string(kAppManifestName));
    Manifest m{std::string(kAppManifestName), true, {}, {}};
    add_command_permissions(m, strings(j, "commands", what, true));
    if (const auto sets = j.find("sets"); sets != j.end()) {
        if (!sets->is_object()) fault(what + ": `sets` must be an object");
        for (const auto& [id, members] : sets->items()) {
            m.sets[id] = strings(*sets, id, what + " set " + id, true);
        }
    }
    return m;
}

Manifest read_service_manifest(const Json& j) {
    only_keys(j, {"name", "commands", "default", "permissions"}, "service manifest");
    if (!j.contains("name") || !j["name"].is_string()) fault("service manifest without a name");
    const std::string what = "service manifest " + j["name"].get<std::string>();
    Manifest m{j["name"].get<std::string>(), false, {}, {}};
    add_command_permissions(m, strings(j, "commands", what, true));
    // The list of defaults becomes an ordinary set, so a capability reaches it as the manifest's
    // name followed by :default.
    m.sets["default"] = strings(j, "default", what, true);
    if (const auto extra = j.find("permissions"); extra != j.end()) {
        if (!extra->is_object()) fault(what + ": `permissions` must be an object");
        for (const auto& [id, p] : extra->items()) {
            const std::string pw = what + " permission " + id;
            only_keys(p, {"allow", "deny", "scope"}, pw);
            Permission perm{strings(p, "allow", pw, false), strings(p, "deny", pw, false), {}};
            if (const auto s = p.find("scope"); s != p.end()) {
                only_keys(*s, {"allow", "deny"}, pw + " scope");
                perm.scope = ScopeValues{scope_values(*s, "allow", pw), scope_values(*s, "deny", pw)};
            }
            add_permission(m, id, std::move(perm));
        }
    }
    // Runs once all permissions are in. A command counts as known when a permission with its
    // allow- identifier exists; without this check a typing error would give an entry under a key
    // nobody calls.
    for (const auto& [id, p] : m.permissions) {
        for (const auto* list : {&p.allow, &p.deny}) {
            for (const auto& c : *list) {
                if (!m.permissions.contains(permission_identifier("allow-", c))) {
                    fault(what + ": permission `" + id + "` names the unknown command `" + c + "`");
                }
            }
        }
    }
    return m;
}

class Catalogue {
public:
    Catalogue(const PermissionSources& sources) {
        Manifest app = read_app_manifest(sources.app_manifest);
        manifests_.emplace(app.name, std::move(app));
        const Json services = parse(sources.service_manifests, "service manifests");
        only_keys(services, {"manifests"}, "service manifests");
        if (!services.contains("manifests") || !services["manifests"].is_array())
            fault("service manifests: missing list");
        for (const auto& sj : services["manifests"]) {
            Manifest m = read_service_manifest(sj);
            // Copied because m is moved from before the fault text needs the name.
            const std::string name = m.name;
            if (!manifests_.emplace(name, std::move(m)).second) fault("duplicate service manifest " + name);
        }
        // Every set must resolve, used or not: a broken reference is a build fault.
        for (const auto& [name, m] : manifests_) {
            for (const auto& [id, members] : m.sets) {
                // The visitor does nothing: the walk is made only for the faults it raises on an
                // unknown manifest, an unknown permission or too deep a nesting.
                expand(name + ":" + id, name, [](const Manifest&, const Permission&) {});
            }
        }
    }

    using Visit = std::function<void(const Manifest&, const Permission&)>;

    // A set stands for its members, sets within sets included, in order.
    void expand(const std::string& ref, std::string_view context, const Visit& visit, int depth = 0) const {
        // The depth starts at 0, so a reference may lie up to 16 sets down. This also ends sets
        // that contain each other, which would otherwise recurse without end.
        if (depth > 16) fault("permission sets nest too deep at `" + ref + "`");
        std::string manifest_name(context);
        std::string id = ref;
        // Splits at the last colon because manifest names may hold one themselves:
        // core:window:default gives the manifest core:window and the id default. Without a colon
        // the id is looked up in the manifest given as context.
        if (const auto colon = ref.rfind(':'); colon != std::string::npos) {
            manifest_name = ref.substr(0, colon);
            id = ref.substr(colon + 1);
        }
        const auto m = manifests_.find(manifest_name);
        if (m == manifests_.end()) fault("permission `" + ref + "` names no known manifest");
        if (const auto set = m->second.sets.find(id); set != m->second.sets.end()) {
            // Members are resolved against the manifest that owns the set, not the one the caller
            // started from, so a set can name its own permissions without a prefix.
            for (const auto& member : set->second) expand(member, manifest_name, visit, depth + 1);
            return;
        }
        const auto p = m->second.permissions.find(id);
        if (p == m->second.permissions.end()) fault("unknown permission `" + ref + "`");
        visit(m->second, p->second);
    }

private:
    std::map<std::string, Manifest, std::less<>> manifests_;
};

std::vector<GlobPattern> compile_globs(const std::vector<std::string>& texts, const std::string& what) {
    std::vector<GlobPattern> out;
    for (const auto& t : texts) {
        auto g = GlobPattern::compile(t);
        if (!g) fault(what + ": " + g.error());
        out.push_back(std::move(*g));
    }
    return out;
}

struct Resolved {
    CommandAuthority::EntryMap allowed;
    CommandAuthority::EntryMap denied;
    CommandAuthority::ScopeMap global_scopes;
};

// Adds one capability to the shared result. Nothing is replaced, so several capabilities may name
// the same command and their entries stand side by side.
void apply_capability(const Catalogue& catalogue, std::string_view text, Resolved& out) {
    const Json j = parse(text, "capability");
    only_keys(j, {"identifier", "windows", "webviews", "local", "remote", "permissions"}, "capability");
    if (!j.contains("identifier") || !j["identifier"].is_string()) fault("capability without an identifier");
    const std::string what = "capability " + j["identifier"].get<std::string>();
    const auto windows = compile_globs(strings(j, "windows", what, false), what);
    const auto webviews = compile_globs(strings(j, "webviews", what, false), what);
    // Either list may be empty, but not both.
    if (windows.empty() && webviews.empty()) fault(what + ": names no window");

    std::vector<AccessContext> contexts;
    const auto local = j.find("local");
    if (local != j.end() && !local->is_boolean()) fault(what + ": `local` must be true or false");
    // A missing `local` counts as true. An AccessContext without a pattern is the local one.
    if (local == j.end() || local->get<bool>()) contexts.push_back(AccessContext{});
    for (const auto& r : strings(j, "remote", what, false)) {
        auto p = UrlPattern::compile(r);
        if (!p) fault(what + ": " + p.error());
        contexts.push_back(AccessContext{std::move(*p)});
    }
    // Reached when `local` is false and `remote` is empty or absent.
    if (contexts.empty()) fault(what + ": admits no page");

    const auto append = [&](CommandAuthority::EntryMap& map, const std::string& key) {
        auto& list = map[key];
        // A capability with local pages and two remote patterns adds three entries per command,
        // each with its own copy of the window and webview patterns. No entry refers to a command
        // scope, as scope values are kept per service below.
        for (const auto& c : contexts) list.push_back(AccessEntry{c, windows, webviews, std::nullopt});
    };
    // References without a colon are looked up in the app manifest. A command reached through two
    // references gets its entries twice.
    for (const auto& ref : strings(j, "permissions", what, true)) {
        catalogue.expand(ref, kAppManifestName, [&](const Manifest& m, const Permission& p) {
            for (const auto& c : p.allow) append(out.allowed, m.key(c));
            for (const auto& c : p.deny) append(out.denied, m.key(c));
            // The test keeps a service without scope values out of the map, as operator[] would
            // create an empty record for it.
            if (!p.scope.allow.empty() || !p.scope.deny.empty()) {
                auto& scope = out.global_scopes[m.service()];
                scope.allow.insert(scope.allow.end(), p.scope.allow.begin(), p.scope.allow.end());
                scope.deny.insert(scope.deny.end(), p.scope.deny.begin(), p.scope.deny.end());
            }
        });
    }
}

}  // namespace

// Replaces each underscore with a hyphen and leaves the prefix as it is, so deny- and save_as give
// deny-save-as.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string out(prefix);
    for (const char c : command) out.push_back(c == '_' ? '-' : c);
    return out;
}

// The command scopes are passed empty, which fits the entries built above: none of them refers to
// one.
CommandAuthority resolve_command_authority(const PermissionSources& sources) {
    const Catalogue catalogue(sources);
    Resolved r;
    for (const auto text : sources.capabilities) apply_capability(catalogue, text, r);
    return CommandAuthority(std::move(r.allowed), std::move(r.denied), {}, std::move(r.global_scopes), true);
}

PermissionSources embedded_permission_sources() {
    PermissionSources s;
    const auto app = embedded_config_file("permissions/app-acl.json");
    const auto services = embedded_config_file("permissions/shell-services.json");
    if (!app || !services) fault("permission manifests are missing from the build");
    s.app_manifest = *app;
    s.service_manifests = *services;
    for (const auto& f : embedded_config_files()) {
        if (f.path.starts_with("capabilities/")) s.capabilities.push_back(f.text);
    }
    // An empty list would give a table that refuses every call, so it is reported here as a fault.
    if (s.capabilities.empty()) fault("window capabilities are missing from the build");
    return s;
}

}  // namespace ondrel
