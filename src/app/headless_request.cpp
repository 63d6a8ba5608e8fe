/*
 * Takes a request line apart in one pass, noting where the id and the arguments stand instead of
 * building them. A dialog member, a cmd that is not a string or a failed read makes the callback
 * return false, which ends in nullopt. Only the id is parsed afterwards; the arguments are copied
 * as text.
 */
#include "app/headless_request.hpp"

#include "base/json/bounded.hpp"
#include "base/json/plain_pull.hpp"

namespace ondrel {

namespace {
constexpr std::size_t kMemberRoom = json::plain::member_room(1);

// A string member: taken when the value is a string, dropped when it is anything else (the default then
// holds), as the full reader does.
bool string_or_default(json::PlainCursor& in, std::optional<std::string>& out) {
    in.skip_space();
    if (!in.at_end() && in.peek() == '"') {
        if (!out) out.emplace();
        return json::plain::string(in, *out);
    }
    // Clears what an earlier member of the same name left: \"window\":\"a\" followed by
    // \"window\":5 ends with no window.
    out.reset();
    return json::plain::skip(in, kMemberRoom);
}
}  // namespace

std::optional<PlainRequest> plain_request(std::string_view line) {
    PlainRequest request;
    std::optional<std::string_view> id;
    std::optional<std::string_view> args;
    bool has_cmd = false;
    const bool read = json::plain::whole(line, [&](json::PlainCursor& in) {
        return json::plain::object(in, [&](std::string_view key) {
            if (key == "dialog") return false;
            if (key == "cmd") return has_cmd = json::plain::string(in, request.cmd);
            if (key == "window") return string_or_default(in, request.window);
            if (key == "origin") return string_or_default(in, request.origin);
            if (key == "id") return json::plain::value_text(in, kMemberRoom, id.emplace());
            if (key == "args") return json::plain::value_text(in, kMemberRoom, args.emplace());
            return json::plain::skip(in, kMemberRoom);
        });
    });
    // An object such as {} reads well but names no command, hence the second test.
    if (!read || !has_cmd) return std::nullopt;
    if (id) {
        auto value = json::parse_bounded<json::Json>(*id);
        if (!value) return std::nullopt;
        request.id = std::move(*value);
    }
    if (args) request.args_text = std::string(*args);
    return request;
}

}  // namespace ondrel
