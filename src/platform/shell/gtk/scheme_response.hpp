#pragma once
// Answers of the app's URI schemes.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                           const std::vector<std::pair<std::string, std::string>>& headers = {});

// The host of the request's address ("" when it has none).
std::string scheme_request_host(WebKitURISchemeRequest* request);

}  // namespace ondrel::gtk
