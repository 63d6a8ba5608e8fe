/*
 * Turns host lists fixed at build time into content security policy directives, and directives
 * into the text of one policy. configured_csp_directives and configured_backend_origins read the
 * same backend settings, so a change of scheme in one belongs in the other too.
 * content_security_policy works on whatever map it is given and adds the script sources of a
 * single page.
 */
#include "base/security_policy.hpp"

#include <sstream>
#include <string_view>

// Build settings (space-separated host names; an origin "host:port").
#ifndef ONDREL_WEB_APP_HOSTS
#define ONDREL_WEB_APP_HOSTS ""
#endif
#ifndef ONDREL_BACKEND_HOSTS
#define ONDREL_BACKEND_HOSTS ""
#endif
#ifndef ONDREL_DEV_BACKEND_ORIGIN
#define ONDREL_DEV_BACKEND_ORIGIN ""
#endif

namespace ondrel {

namespace {

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void add(std::string& list, const std::string& source) {
    if (!list.empty()) list += ' ';
    list += source;
}

// Compares whole words, so a source that is merely part of a longer one does not count.
bool has_source(const std::string& list, std::string_view source) {
    for (const auto& w : words(list)) {
        if (w == source) return true;
    }
    return false;
}

}  // namespace

std::map<std::string, std::string> configured_csp_directives() {
    std::string connect;
    for (const auto& host : words(ONDREL_WEB_APP_HOSTS)) {
        add(connect, "https://" + host);
        add(connect, "https://www." + host);
    }
    std::string backend_images;
    for (const auto& host : words(ONDREL_BACKEND_HOSTS)) {
        // Sockets need their own wss source beside https; images are fetched over https alone.
        add(connect, "https://" + host);
        add(connect, "wss://" + host);
        add(backend_images, "https://" + host);
    }
    for (const auto& origin : words(ONDREL_DEV_BACKEND_ORIGIN)) {
        add(connect, "http://" + origin);
        add(connect, "ws://" + origin);
        add(backend_images, "http://" + origin);
    }
    std::string images = "'self' asset: ondrel: blob: data:";
    // The check matters because add writes its separating space even for an empty source.
    if (!backend_images.empty()) add(images, backend_images);
    return {
        {"base-uri", "'self'"},
        {"connect-src", connect},
        {"default-src", "'self' ondrel: asset:"},
        {"font-src", "'self' asset: ondrel: data:"},
        {"frame-ancestors", "'none'"},
        {"img-src", images},
        {"object-src", "'none'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
    };
}

std::vector<std::string> configured_backend_origins() {
    std::vector<std::string> out;
    for (const auto& host : words(ONDREL_BACKEND_HOSTS)) out.push_back("https://" + host);
    for (const auto& origin : words(ONDREL_DEV_BACKEND_ORIGIN)) out.push_back("http://" + origin);
    return out;
}

std::string content_security_policy(const std::map<std::string, std::string>& directives,
                                    const std::vector<std::string>& script_hashes) {
    // A copy, so the hashes of one page do not leak into the caller's directives and from there
    // into the next page.
    std::map<std::string, std::string> served = directives;
    // Creates an empty entry when the map has no script-src, so the policy always carries one.
    std::string& scripts = served["script-src"];
    if (!has_source(scripts, "'self'")) scripts = scripts.empty() ? "'self'" : "'self' " + scripts;
    // Hashes are appended verbatim and must arrive in source form, quotes included. With "asset:"
    // configured and one hash 'sha256-x', the directive reads script-src 'self' asset: 'sha256-x'.
    for (const auto& hash : script_hashes) add(scripts, hash);
    std::string policy;
    for (const auto& [name, sources] : served) {
        if (!policy.empty()) policy += "; ";
        policy += name;
        // A directive without sources is written as its bare name, which for a source list such as
        // connect-src allows nothing.
        if (!sources.empty()) policy += ' ' + sources;
    }
    return policy;
}

}  // namespace ondrel
