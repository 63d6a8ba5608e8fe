/*
 * Cleans events and breadcrumbs by walking the members that may carry personal text and rewriting
 * them in the copy that is returned. Two rules do most of the work: a value under a sensitive key
 * is replaced whole, and other strings go through the text scrubber, with nested arrays and
 * objects visited recursively. Paths and URLs have scrubbers of their own. Contexts are treated by
 * type, so that members defined by the format survive unchanged, and members of an unexpected type
 * are mostly stepped over rather than reported. No state is kept between calls.
 */
#include "services/sentry/scrub_event.hpp"

#include <array>
#include <string>

#include "base/scrub/scrub_text.hpp"

namespace ondrel::sentry {

namespace {

// The eleven words of the report format, then the credentials this program itself passes around
// (the page's bearer token and grant tokens, cookies, API-key headers, secrets).
constexpr std::array<std::string_view, 19> kSensitiveWords = {
    "email",    "token",       "apikey",       "prompt",        "content",   "password",   "response",
    "messages", "accesstoken", "refreshtoken", "authorization", "authtoken", "granttoken", "outputtoken",
    "idtoken",  "cookie",      "setcookie",    "xapikey",       "secret",
};

// A breadcrumb in one of these categories has its "url" treated as a URL instead of as plain text.
constexpr std::array<std::string_view, 3> kNetworkCategories = {"fetch", "http", "xhr"};

// Members the event format defines for each known context type; everything else is additional.
struct KnownContext {
    std::string_view type;
    std::initializer_list<std::string_view> members;
};
// Listing a member here exempts it from scrubbing for that context type, so a name belongs here
// only if its value may be sent as it stands.
const std::array<KnownContext, 6> kKnownContexts = {{
    {"device",
     {"type", "name", "family", "model", "model_id", "arch", "battery_level", "orientation", "simulator", "memory_size",
      "free_memory", "usable_memory", "storage_size", "free_storage", "external_storage_size", "external_free_storage",
      "boot_time", "timezone"}},
    {"os", {"type", "name", "version", "build", "kernel_version", "rooted"}},
    {"runtime", {"type", "name", "version"}},
    {"app",
     {"type", "app_start_time", "device_app_hash", "build_type", "app_identifier", "app_name", "app_version",
      "app_build"}},
    {"browser", {"type", "name", "version"}},
    {"gpu",
     {"type", "name", "version", "driver_version", "id", "vendor_id", "vendor_name", "memory_size", "api_type",
      "multi_threaded_rendering", "npot_support"}},
}};

// Appends the lower case of one code point when it is ASCII after folding; false otherwise.
bool fold_ascii(std::string_view key, std::size_t& i, std::string& out) {
    // The index must be below the key's length. It advances only on success, by one byte for ASCII
    // and by three for the KELVIN SIGN.
    const auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        ++i;
        return true;
    }
    // KELVIN SIGN is the one non-ASCII character whose lower case is an ASCII letter.
    if (key.substr(i, 3) == "\xE2\x84\xAA") {
        // Without this, "to", KELVIN SIGN, "en" would not be recognised as "token", though it
        // lower-cases to exactly that.
        out.push_back('k');
        i += 3;
        return true;
    }
    return false;
}

// The key decides first: under a sensitive key even a number or a whole nested object becomes the
// redaction mark, and its contents are not looked at.
Json redact_or_scrub(const std::string& key, const Json& value) {
    return is_sensitive_key(key) ? Json(scrub::kRedacted) : scrub_value(value);
}

// Rewrites the member in place and leaves a missing or non-string one alone, so callers need not
// check beforehand.
void scrub_string_member(Json& object, const char* name) {
    const auto it = object.find(name);
    if (it != object.end() && it->is_string()) *it = scrub::scrub_string(it->get_ref<const std::string&>());
}

void scrub_path_member(Json& object, const char* name) {
    const auto it = object.find(name);
    if (it != object.end() && it->is_string()) *it = scrub::scrub_path(it->get_ref<const std::string&>());
}

// The list of a member that the format allows as {"values": [...]} or as a bare array.
Json* list_of(Json& container, const char* name) {
    // The pointer returned refers into the container, so edits through it change the event itself.
    // It must not be used after the list's owner is replaced or removed.
    const auto it = container.find(name);
    if (it == container.end()) return nullptr;
    if (it->is_array()) return &*it;
    if (it->is_object()) {
        const auto values = it->find("values");
        if (values != it->end() && values->is_array()) return &*values;
    }
    return nullptr;
}

void scrub_exception(Json& exception) {
    if (!exception.is_object()) return;
    scrub_string_member(exception, "value");
    const auto trace = exception.find("stacktrace");
    if (trace == exception.end() || !trace->is_object()) return;
    const auto frames = trace->find("frames");
    if (frames == trace->end() || !frames->is_array()) return;
    // Frames are edited in place, and only their two path members change; function names and
    // addresses stay usable for grouping and lookup.
    for (auto& frame : *frames) {
        if (!frame.is_object()) continue;
        scrub_path_member(frame, "abs_path");
        scrub_path_member(frame, "filename");
    }
}

void scrub_additional_members(Json& context, std::initializer_list<std::string_view> defined) {
    // items() yields references into the context, so assigning to value rewrites the member
    // without changing its position.
    for (auto& [key, value] : context.items()) {
        bool is_defined = false;
        for (const auto name : defined) is_defined = is_defined || key == name;
        if (!is_defined) value = redact_or_scrub(key, value);
    }
}

void scrub_member_map(Json& context, const char* name) {
    const auto it = context.find(name);
    if (it != context.end() && it->is_object()) *it = scrub_map(*it);
}

void scrub_context(const std::string& name, Json& context) {
    if (!context.is_object()) return;
    const auto type_it = context.find("type");
    // The context's own "type" takes precedence and the name it is filed under is the fallback: an
    // entry "os" without a type is still matched with the "os" members.
    const std::string type = type_it != context.end() && type_it->is_string() ? type_it->get<std::string>() : name;
    for (const auto& known : kKnownContexts) {
        if (type == known.type) {
            scrub_additional_members(context, known.members);
            return;
        }
    }
    if (type == "trace") {
        // Only the free-form data of a trace is cleaned; its other members are left as they are.
        scrub_member_map(context, "data");
    } else if (type == "otel") {
        scrub_member_map(context, "attributes");
        scrub_member_map(context, "resource");
        // The two maps were cleaned just above and are listed as defined so that they are not
        // processed a second time; whatever else the context holds is scrubbed here.
        scrub_additional_members(context, {"type", "attributes", "resource"});
    } else {
        // An unknown type has no list of defined members, so every member is scrubbed by key and
        // value.
        context = scrub_map(context);
    }
}

// Parts of an event that reach the service with personal data unless cleaned too: the request a
// page event describes, the user, and the log entry's parameters.
void scrub_request_user_and_params(Json& event) {
    if (const auto log = event.find("logentry"); log != event.end() && log->is_object()) {
        scrub_string_member(*log, "formatted");
        // Parameters may be a list or a map, and scrub_value handles either.
        if (const auto params = log->find("params"); params != log->end()) *params = scrub_value(*params);
    }
    if (const auto request = event.find("request"); request != event.end() && request->is_object()) {
        if (const auto url = request->find("url"); url != request->end() && url->is_string()) {
            *url = scrub::scrub_url(url->get_ref<const std::string&>());
        }
        // The query string and cookies are removed outright rather than scrubbed, whatever type
        // they have.
        request->erase("query_string");
        request->erase("cookies");
        for (const char* name : {"headers", "env"}) scrub_member_map(*request, name);
        if (const auto data = request->find("data"); data != request->end()) *data = scrub_value(*data);
    }
    if (const auto user = event.find("user"); user != event.end() && user->is_object()) {
        // The address is erased before the map is rebuilt; of the rest, a member such as "email"
        // is redacted by its key and other strings are scrubbed.
        user->erase("ip_address");
        *user = scrub_map(*user);
    }
}

}  // namespace

bool is_sensitive_key(std::string_view key) {
    std::string folded;
    folded.reserve(key.size());
    // Separators are dropped and the rest is folded, so "X-API-Key" and "x_api_key" both become
    // "xapikey". The comparison below is for equality, not containment: "token_count" becomes
    // "tokencount" and is not sensitive.
    for (std::size_t i = 0; i < key.size();) {
        if (key[i] == ' ' || key[i] == '-' || key[i] == '_') {
            ++i;
            continue;
        }
        if (!fold_ascii(key, i, folded)) return false;  // no word of the list holds other characters
    }
    for (const auto word : kSensitiveWords) {
        if (folded == word) return true;
    }
    return false;
}

std::span<const std::string_view> sensitive_words() { return kSensitiveWords; }

// Recurses through arrays and, by way of scrub_map, objects. Numbers, booleans and null come back
// unchanged.
Json scrub_value(const Json& value) {
    if (value.is_string()) return scrub::scrub_string(value.get_ref<const std::string&>());
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(scrub_value(element));
        return out;
    }
    if (value.is_object()) return scrub_map(value);
    return value;
}

Json scrub_map(const Json& object) {
    // Lets callers pass any value, such as an "extra" that is an array. The two functions cannot
    // call each other endlessly, since scrub_value comes back here only for objects.
    if (!object.is_object()) return scrub_value(object);
    Json out = Json::object();
    // Member names and their order are kept; only the values change.
    for (const auto& [key, value] : object.items()) out[key] = redact_or_scrub(key, value);
    return out;
}

// Works on its own copy, so the caller's event is untouched unless it was moved in. A non-object
// is returned as it came.
Json scrub_event(Json event) {
    if (!event.is_object()) return event;
    scrub_string_member(event, "message");
    if (const auto log = event.find("logentry"); log != event.end() && log->is_object()) {
        scrub_string_member(*log, "message");
    }
    if (Json* exceptions = list_of(event, "exception")) {
        for (auto& exception : *exceptions) scrub_exception(exception);
    }
    if (const auto tags = event.find("tags"); tags != event.end() && tags->is_object()) {
        for (auto& [name, value] : tags->items()) {
            if (value.is_string()) value = scrub::scrub_string(value.get_ref<const std::string&>());
        }
    }
    if (const auto extra = event.find("extra"); extra != event.end()) *extra = scrub_map(*extra);
    if (const auto contexts = event.find("contexts"); contexts != event.end() && contexts->is_object()) {
        for (auto& [name, context] : contexts->items()) scrub_context(name, context);
    }
    // Breadcrumbs inside an event get the same treatment as those recorded singly, which also
    // covers ones that arrive with a page event.
    if (Json* crumbs = list_of(event, "breadcrumbs")) {
        for (auto& crumb : *crumbs) crumb = scrub_breadcrumb(std::move(crumb));
    }
    scrub_request_user_and_params(event);
    return event;
}

Json scrub_breadcrumb(Json crumb) {
    if (!crumb.is_object()) return crumb;
    scrub_string_member(crumb, "message");
    bool network = false;
    if (const auto category = crumb.find("category"); category != crumb.end() && category->is_string()) {
        for (const auto name : kNetworkCategories) network = network || *category == name;
    }
    const auto data = crumb.find("data");
    // Without a data object the message was the only thing to clean.
    if (data == crumb.end() || !data->is_object()) return crumb;
    for (auto& [key, value] : data->items()) {
        // The order matters: a sensitive key is redacted before its value is considered, and the
        // URL rule comes before the general one. A "url" in category "fetch" goes to scrub_url,
        // while one in category "ui" is scrubbed as ordinary text.
        if (is_sensitive_key(key)) {
            value = scrub::kRedacted;
        } else if (network && key == "url" && value.is_string()) {
            value = scrub::scrub_url(value.get_ref<const std::string&>());
        } else {
            value = scrub_value(value);
        }
    }
    return crumb;
}

}  // namespace ondrel::sentry
