#pragma once
// The crash-report destination: scheme://public_key[:secret]@host[:port]/[path/]project_id

#include <optional>
#include <string>
#include <string_view>

namespace ondrel::sentry {

struct Dsn {
    std::string scheme;  // "http" or "https"
    std::string public_key;
    std::string host;
    std::string port;  // empty: the scheme's default
    std::string path;  // "" or "/prefix" without a trailing slash
    std::string project_id;

    // scheme://host[:port][/path]/api/<project_id>/envelope/
    std::string envelope_url() const;
    // The value of the X-Sentry-Auth header.
    std::string auth_header(std::string_view client_name) const;
};

// Empty or unparsable texts give nothing: the client then stays inactive.
std::optional<Dsn> parse_dsn(std::string_view text);

}  // namespace ondrel::sentry
