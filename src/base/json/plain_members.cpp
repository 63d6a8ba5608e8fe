/*
 * Notes where each value of an object lies in its text, then finds a noted member by key.
 */
#include "base/json/plain_members.hpp"

#include "base/json/plain_pull.hpp"

namespace ondrel::json {

std::optional<std::vector<PlainMember>> plain_object_members(std::string_view text) {
    std::vector<PlainMember> members;
    const bool read = plain::whole(text, [&](PlainCursor& in) {
        return plain::object(in, [&](std::string_view key) {
            std::string_view value;
            // The object is level 1 of 256, leaving its values 255.
            if (!plain::value_text(in, plain::member_room(1), value)) return false;
            // `object` reuses the key's buffer, hence the copy; in `{"a": 7}` the offset is 6.
            members.push_back({std::string(key), static_cast<std::size_t>(value.data() - text.data()), value.size()});
            return true;
        });
    });
    if (!read) return std::nullopt;
    return members;
}

// The result points into `members`, so it lasts no longer than that vector's elements.
const PlainMember* last_member(const std::vector<PlainMember>& members, std::string_view key) {
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->key == key) return &*it;
    }
    return nullptr;
}

}  // namespace ondrel::json
