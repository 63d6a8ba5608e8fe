/*
 * Parses JSON text into a nlohmann value while refusing nesting beyond kMaxJsonDepth, and offers
 * two separate depth checks, one for raw text and one for a built value. The parser sends events
 * to a builder, which stores each value straight into its place in the tree and keeps a stack of
 * open containers. An event that returns false stops the parse, and the caller then gets the
 * builder's error text. Both checks and the builder count the outermost container as level 1.
 */
#include "lib/json/bounded.hpp"

#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ondrel::json {

std::string depth_error_text() { return fmt::format("JSON nesting is deeper than {} levels", kMaxJsonDepth); }

namespace {

// Below this many keys a scan is cheaper than an index.
constexpr std::size_t kIndexFrom = 16;

// Frames hold raw pointers into the tree. They stay valid because a container gains no element
// while one of its children is open, so its storage does not move under them. One builder serves
// one parse.
template <class J>
class BoundedBuilder {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;
    using object_t = typename J::object_t;
    static constexpr bool kOrdered = std::is_same_v<object_t, nlohmann::ordered_json::object_t>;

    bool null() { return place(J(nullptr)); }
    bool boolean(bool v) { return place(J(v)); }
    bool number_integer(number_integer_t v) { return place(J(v)); }
    bool number_unsigned(number_unsigned_t v) { return place(J(v)); }
    bool number_float(number_float_t v, const string_t&) { return place(J(v)); }
    bool string(string_t& v) { return place(J(std::move(v))); }
    bool binary(binary_t&) { return false; }  // text JSON has no binary values

    bool start_object(std::size_t) { return open(J::object()); }
    bool start_array(std::size_t) { return open(J::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Frame& frame = frames_.back();
        auto& object = frame.value->template get_ref<object_t&>();
        if constexpr (kOrdered) {
            // The ordered map is a vector of pairs: append, or find the earlier entry of the same key.
            auto& entries = static_cast<typename object_t::Container&>(object);
            std::optional<std::size_t> at;
            // Up to 16 keys are found by scanning. The 17th finds 16 entries present and builds
            // the index, which later keys reuse.
            if (frame.index.empty() && entries.size() < kIndexFrom) {
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    if (entries[i].first == name) at = i;
                }
            } else {
                if (frame.index.empty()) {
                    for (std::size_t i = 0; i < entries.size(); ++i) frame.index.emplace(entries[i].first, i);
                }
                if (const auto it = frame.index.find(name); it != frame.index.end()) at = it->second;
            }
            if (at) {
                // A repeated key overwrites the value but keeps its first position:
                // {"a":1,"b":2,"a":3} gives a as 3, still ahead of b.
                pending_ = &entries[*at].second;
            } else {
                // The index takes its copy of the name before the next line moves it, and the size
                // before the append is the new entry's position.
                if (!frame.index.empty()) frame.index.emplace(name, entries.size());
                entries.emplace_back(std::move(name), J(nullptr));
                pending_ = &entries.back().second;
            }
        } else {
            pending_ = &object[std::move(name)];
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    std::optional<J> result() {
        if (!error_.empty() || !frames_.empty()) return std::nullopt;
        return std::move(root_);
    }
    const std::string& error() const { return error_; }

private:
    struct Frame {
        J* value;
        std::unordered_map<string_t, std::size_t> index;  // filled once the object is large
    };

    // Picks where the next value goes: the root when nothing is open, a new element in an open
    // array, or the entry key() just prepared in an open object. Call it once per value, since on
    // an array each call appends.
    J* slot() {
        if (frames_.empty()) return &root_;
        J& top = *frames_.back().value;
        if (top.is_array()) {
            auto& items = top.template get_ref<typename J::array_t&>();
            items.emplace_back(nullptr);
            return &items.back();
        }
        return pending_;
    }

    bool place(J value) {
        *slot() = std::move(value);
        return true;
    }

    bool open(J container) {
        // Exactly kMaxJsonDepth open levels are accepted and the next opening is refused. The text
        // is set here because the parser does not call parse_error when a handler returns false.
        if (frames_.size() >= kMaxJsonDepth) {
            error_ = depth_error_text();
            return false;
        }
        // The slot must be taken before the push, while the parent is still the top frame.
        J* at = slot();
        *at = std::move(container);
        frames_.push_back(Frame{at, {}});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    J root_;
    J* pending_ = nullptr;
    std::vector<Frame> frames_;
    std::string error_;
};

}  // namespace

template <class J>
std::optional<J> parse_bounded(std::string_view text, std::string* error) {
    BoundedBuilder<J> builder;
    const bool ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                 /*strict=*/true);
    auto value = ok ? builder.result() : std::nullopt;
    // The error string is written only on failure, and a null pointer is accepted.
    if (!value && error != nullptr) *error = builder.error().empty() ? "invalid JSON" : builder.error();
    return value;
}

// Counts brackets without parsing, so a true result does not mean the text is valid JSON. Brackets
// inside strings are ignored: with a limit of 1, ["[["] passes, while [[1]] fails at its second
// bracket.
bool text_within_depth(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth test above keeps an unmatched closing bracket from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return true;
}

// Uses its own stack instead of recursion, so a deep value cannot exhaust the call stack here. A
// scalar passes at any limit, while an empty array already needs 1.
template <class J>
bool within_depth(const J& value, std::size_t max_depth) {
    // Containers still to look into, with their own depth.
    std::vector<std::pair<const J*, std::size_t>> open;
    if (value.is_structured()) open.emplace_back(&value, 1);
    while (!open.empty()) {
        const auto [at, depth] = open.back();
        open.pop_back();
        if (depth > max_depth) return false;
        for (const auto& child : *at) {
            if (child.is_structured()) open.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

// The template bodies live in this source file, so each JSON type that callers use needs an
// instantiation here.
template std::optional<nlohmann::ordered_json> parse_bounded(std::string_view, std::string*);
template std::optional<nlohmann::json> parse_bounded(std::string_view, std::string*);
template bool within_depth(const nlohmann::ordered_json&, std::size_t);
template bool within_depth(const nlohmann::json&, std::size_t);

}  // namespace ondrel::json
