#pragma once
// The content security policy of the app's pages: the configured directives and the policy text served
// with every HTML answer.

#include <map>
#include <string>
#include <vector>

namespace ondrel {

// Directive name -> space-separated sources, from the build settings (web-application and backend hosts,
// and the local stand-in backend where the build admits it).
std::map<std::string, std::string> configured_csp_directives();

// The backend origins the pages may reach: the backend projects over https and the local stand-in.
std::vector<std::string> configured_backend_origins();

// The policy text of one served page: script-src gains 'self' when missing, then the page's script hashes.
std::string content_security_policy(const std::map<std::string, std::string>& directives,
                                    const std::vector<std::string>& script_hashes);

}  // namespace ondrel
