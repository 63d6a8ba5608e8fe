/*
 * Picks a MIME type from the key's extension first and looks at the leading bytes only when the
 * table has no match, ending in application/octet-stream. The name thus wins over the content:
 * HTML under a .txt key is served as text/plain.
 */
#include "base/assets/mime_types.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace ondrel {

namespace {

// Module scripts are refused by the web view unless they come as JavaScript.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kByExtension{{
    {".html", "text/html"},       {".htm", "text/html"},
    {".js", "text/javascript"},   {".mjs", "text/javascript"},
    {".css", "text/css"},         {".json", "application/json"},
    {".map", "application/json"}, {".svg", "image/svg+xml"},
    {".png", "image/png"},        {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},      {".gif", "image/gif"},
    {".webp", "image/webp"},      {".ico", "image/vnd.microsoft.icon"},
    {".woff", "font/woff"},       {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},         {".otf", "font/otf"},
    {".txt", "text/plain"},       {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},  {".xml", "application/xml"},
}};

// Returns the extension with its dot, as the table spells it: "/App.JS" gives ".js". A dot before
// the last slash does not count, so "/v1.2/readme" gives an empty string, which matches no row.
std::string lower_extension(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(key.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Only the bytes are lowercased, so the prefix must be given in lower case. Leading whitespace is
// skipped, since HTML may start with blank lines.
bool starts_with_folded(std::string_view bytes, std::string_view prefix) {
    std::size_t i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])) != 0) ++i;
    // i never exceeds the size, so the subtraction cannot wrap, and passing this check keeps the
    // indexing below in range.
    if (bytes.size() - i < prefix.size()) return false;
    for (std::size_t j = 0; j < prefix.size(); ++j) {
        if (std::tolower(static_cast<unsigned char>(bytes[i + j])) != prefix[j]) return false;
    }
    return true;
}

}  // namespace

std::string_view mime_type_for(std::string_view key, std::string_view bytes) {
    const std::string ext = lower_extension(key);
    for (const auto& [e, type] : kByExtension) {
        if (e == ext) return type;
    }
    if (starts_with_folded(bytes, "<!doctype html") || starts_with_folded(bytes, "<html")) return "text/html";
    // Unlike the HTML test, these signatures must start at the very first byte and match exactly.
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("%PDF-")) return "application/pdf";
    return "application/octet-stream";
}

}  // namespace ondrel
