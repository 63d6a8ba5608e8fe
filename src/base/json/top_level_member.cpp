/*
 * Picks one scalar member out of a JSON object by following parse events. A matching key at depth
 * 1 sets `at_key_`, and the next value or opening container clears it, so a value is stored only
 * directly after its key. What was stored stays available when the parse stops early.
 */
#include "base/json/top_level_member.hpp"

#include <cstddef>
#include <string>

namespace ondrel::json {

namespace {

// Counts depth and keeps the one member; containers are only counted, never built. The library's event
// parser keeps its own state without recursion, so any depth reads in constant stack.
class MemberReader {
public:
    explicit MemberReader(std::string_view key) : key_(key) {}

    bool null() { return take(nlohmann::json(nullptr)); }
    bool boolean(bool v) { return take(nlohmann::json(v)); }
    bool number_integer(nlohmann::json::number_integer_t v) { return take(nlohmann::json(v)); }
    bool number_unsigned(nlohmann::json::number_unsigned_t v) { return take(nlohmann::json(v)); }
    bool number_float(nlohmann::json::number_float_t v, const std::string&) { return take(nlohmann::json(v)); }
    bool string(std::string& v) { return take(nlohmann::json(std::move(v))); }
    bool binary(nlohmann::json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The depth test keeps equal names in nested objects out: for "id", {"a":{"id":1},"id":2}
    // yields 2.
    bool key(std::string& name) {
        at_key_ = depth_ == 1 && name == key_;
        return true;
    }

    // Stops the parse but leaves `value_` alone, so a member read before the error still counts.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<nlohmann::json> result() && { return std::move(value_); }

private:
    bool take(nlohmann::json v) {
        if (depth_ == 1 && at_key_) value_ = std::move(v);
        at_key_ = false;
        return true;
    }
    bool open(bool object) {
        // Only an outermost object has members to read.
        if (depth_ == 0 && !object) return false;
        // A repeated key whose later value is a container drops the earlier scalar:
        // {"id":1,"id":[]} ends with nullopt.
        if (depth_ == 1 && at_key_) value_.reset();
        at_key_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    // A view, so the caller's key must outlive the reader.
    std::string_view key_;
    std::size_t depth_ = 0;
    bool at_key_ = false;
    std::optional<nlohmann::json> value_;
};

}  // namespace

std::optional<nlohmann::json> scalar_top_level_member(std::string_view text, std::string_view key) {
    MemberReader reader(key);
    // The returned success flag is not consulted: text after the object makes the strict parse
    // fail, yet the member already read is returned.
    nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                              /*strict=*/true);
    return std::move(reader).result();
}

}  // namespace ondrel::json
