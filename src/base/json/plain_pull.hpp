#pragma once
// Records read straight from plain JSON text (what `plain_reader.hpp` reads), member by member into their
// fields, with no JSON value built between. Each function gives up where the plain reader does, and on a
// value not of the kind asked for: the caller then reads the text the strict way, for the same record or
// the strict reader's own error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/bounded.hpp"
#include "base/json/plain_reader.hpp"

namespace ondrel::json::plain {

// The nesting left, within the bound of `bounded.hpp`, to a member's value in an object at `level` (the
// text's outermost value being level 1).
constexpr std::size_t member_room(std::size_t level) { return kMaxJsonDepth - level; }

// Takes any value and counts only its nesting: more than `room` levels are refused.
class NestingBound {
public:
    explicit NestingBound(std::size_t room) : room_(room) {}
    bool start_object(std::size_t) { return ++depth_ <= room_; }
    bool start_array(std::size_t) { return ++depth_ <= room_; }
    bool end_object() { return --depth_, true; }
    bool end_array() { return --depth_, true; }
    bool key(std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool boolean(bool) { return true; }
    bool null() { return true; }
    bool number_integer(std::int64_t) { return true; }
    bool number_unsigned(std::uint64_t) { return true; }

private:
    std::size_t room_;
    std::size_t depth_ = 0;
};

// Passes over one value of at most `room` levels.
inline bool skip(PlainCursor& in, std::size_t room) {
    in.skip_space();
    NestingBound bound(room);
    return read_plain_value(in, bound);
}

inline bool string(PlainCursor& in, std::string& out) {
    in.skip_space();
    return !in.at_end() && in.peek() == '"' && in.text(out);
}

// Passes over one value of at most `room` levels, its text (without the space around it) in `out`.
inline bool value_text(PlainCursor& in, std::size_t room, std::string_view& out) {
    in.skip_space();
    const char* start = in.at();
    if (!skip(in, room)) return false;
    out = std::string_view(start, static_cast<std::size_t>(in.at() - start));
    return true;
}

// A string, or null for none.
inline bool optional_string(PlainCursor& in, std::optional<std::string>& out) {
    in.skip_space();
    if (!in.at_end() && in.peek() == 'n') {
        if (!in.literal("null")) return false;
        out.reset();
        return true;
    }
    if (!out) out.emplace();
    return string(in, *out);
}

// At `open`: true with the cursor past it, and past `close` too when nothing is between them (`empty`).
inline bool opens(PlainCursor& in, char open, char close, bool& empty) {
    in.skip_space();
    if (in.at_end() || in.peek() != open) return false;
    in.advance();
    in.skip_space();
    empty = !in.at_end() && in.peek() == close;
    if (empty) in.advance();
    return true;
}

// After a member or an item: true when a comma asks for the next one, false at `close` (the cursor past
// either) and, with `broken` set, at anything else.
inline bool more_follow(PlainCursor& in, char close, bool& broken) {
    in.skip_space();
    broken = in.at_end() || (in.peek() != ',' && in.peek() != close);
    if (broken) return false;
    const char c = in.peek();
    in.advance();
    return c == ',';
}

// An object: `member(key)` for each member in order, the cursor before its value, which it must read.
template <class Member>
bool object(PlainCursor& in, Member&& member) {
    bool empty = false;
    if (!opens(in, '{', '}', empty)) return false;
    if (empty) return true;
    std::string key;
    bool broken = false;
    do {
        if (!string(in, key)) return false;
        in.skip_space();
        if (in.at_end() || in.peek() != ':') return false;
        in.advance();
        if (!member(std::string_view(key))) return false;
    } while (more_follow(in, '}', broken));
    return !broken;
}

// An array: `item()` for each item in order, the cursor before it; it must read the item.
template <class Item>
bool array(PlainCursor& in, Item&& item) {
    bool empty = false;
    if (!opens(in, '[', ']', empty)) return false;
    if (empty) return true;
    bool broken = false;
    do {
        if (!item()) return false;
    } while (more_follow(in, ']', broken));
    return !broken;
}

// Reads the whole of `text` with `read`, which reads one value from the cursor: true when it did and
// nothing but space follows.
template <class Read>
bool whole(std::string_view text, Read&& read) {
    PlainCursor in(text);
    if (!read(in)) return false;
    in.skip_space();
    return in.at_end();
}

}  // namespace ondrel::json::plain
