#include "services/sentry/dsn.hpp"

#include <algorithm>

namespace ondrel::sentry {

namespace {

bool all_of(std::string_view s, bool (*ok)(char)) { return !s.empty() && std::all_of(s.begin(), s.end(), ok); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_key_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}
bool is_host_char(char c) { return is_key_char(c) || c == '.'; }
bool is_path_char(char c) { return is_host_char(c) || c == '/' || c == '~'; }

}  // namespace

std::optional<Dsn> parse_dsn(std::string_view text) {
    Dsn dsn;
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    dsn.scheme = text.substr(0, scheme_end);
    if (dsn.scheme != "http" && dsn.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(scheme_end + 3);

    const auto at = rest.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view user = rest.substr(0, at);
    if (const auto colon = user.find(':'); colon != std::string_view::npos) user = user.substr(0, colon);
    if (!all_of(user, is_key_char)) return std::nullopt;
    dsn.public_key = user;
    rest = rest.substr(at + 1);

    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view authority = rest.substr(0, slash);
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        dsn.port = authority.substr(colon + 1);
        if (!all_of(dsn.port, is_digit) || dsn.port.size() > 5 || std::stoi(dsn.port) > 65535) return std::nullopt;
        authority = authority.substr(0, colon);
    }
    if (!all_of(authority, is_host_char)) return std::nullopt;
    dsn.host = authority;

    std::string_view path = rest.substr(slash);  // "/[path/]project_id"
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto last = path.rfind('/');
    dsn.project_id = path.substr(last + 1);
    if (!all_of(dsn.project_id, is_digit)) return std::nullopt;
    dsn.path = path.substr(0, last);
    if (!dsn.path.empty() && !all_of(dsn.path, is_path_char)) return std::nullopt;
    return dsn;
}

std::string Dsn::envelope_url() const {
    std::string url = scheme + "://" + host;
    if (!port.empty()) url += ":" + port;
    return url + path + "/api/" + project_id + "/envelope/";
}

std::string Dsn::auth_header(std::string_view client_name) const {
    return "Sentry sentry_version=7, sentry_key=" + public_key + ", sentry_client=" + std::string(client_name);
}

}  // namespace ondrel::sentry
