/*
 * Answers a request for one of the app's URI schemes from a body held in memory, passing its
 * buffer to the engine without copying it, and reads the host out of a request's address.
 */
#include "platform/shell/gtk/scheme_response.hpp"

#include <libsoup/soup.h>

namespace ondrel::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
    // Read before the move below, which leaves the body's length unspecified.
    const auto size = static_cast<gint64>(body.size());
    // The bytes only point into this heap string, so it must live until their last reference goes;
    // the free function then deletes it.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // The view need not end in a zero byte, which the C call relies on.
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

std::string scheme_request_host(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = uri == nullptr ? nullptr : g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    // No address, or one that does not parse, gives the same empty result as an address without a
    // host.
    if (parsed == nullptr) return {};
    const char* host = g_uri_get_host(parsed);
    std::string out = host == nullptr ? "" : host;
    g_uri_unref(parsed);
    return out;
}

}  // namespace ondrel::gtk
