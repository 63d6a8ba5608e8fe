#include "base/json/bounded.hpp"

#include <iterator>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json/plain_reader.hpp"

namespace ondrel::json {

std::string depth_error_text() { return fmt::format("JSON nesting is deeper than {} levels", kMaxJsonDepth); }

namespace {

// Below this many keys a scan is cheaper than an index.
constexpr std::size_t kIndexFrom = 16;

// Builds the value bottom-up: an open container gathers its members or items on a scratch stack shared
// by all containers, and becomes a value when it closes, with room for exactly what it holds. Growing
// an object member by member would copy its earlier members at each growth (their keys are const).
template <class J>
class BoundedBuilder {
public:
    using number_integer_t = typename J::number_integer_t;
    using number_unsigned_t = typename J::number_unsigned_t;
    using number_float_t = typename J::number_float_t;
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;
    using object_t = typename J::object_t;
    using array_t = typename J::array_t;
    static constexpr bool kOrdered = std::is_same_v<object_t, nlohmann::ordered_json::object_t>;

    bool null() { return place(J(nullptr)); }
    bool boolean(bool v) { return place(J(v)); }
    bool number_integer(number_integer_t v) { return place(J(v)); }
    bool number_unsigned(number_unsigned_t v) { return place(J(v)); }
    bool number_float(number_float_t v, const string_t&) { return place(J(v)); }
    bool string(string_t& v) { return place(J(std::move(v))); }
    bool binary(binary_t&) { return false; }  // text JSON has no binary values

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // A key already given in this object takes the new value in its first place.
    bool key(string_t& name) {
        Frame& frame = frames_.back();
        std::optional<std::size_t> at;
        if (frame.index.empty() && members_.size() - frame.start < kIndexFrom) {
            for (std::size_t i = frame.start; i < members_.size(); ++i) {
                if (members_[i].first == name) {
                    at = i;
                    break;
                }
            }
        } else {
            if (frame.index.empty()) {
                for (std::size_t i = frame.start; i < members_.size(); ++i) frame.index.emplace(members_[i].first, i);
            }
            if (const auto it = frame.index.find(name); it != frame.index.end()) at = it->second;
        }
        if (at) {
            pending_ = *at;
        } else {
            if (!frame.index.empty()) frame.index.emplace(name, members_.size());
            pending_ = members_.size();
            members_.emplace_back(std::move(name), J());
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
        bool object;
        std::size_t start;  // its first member in `members_`, or its first item in `items_`
        std::size_t slot;   // the member of the enclosing object that takes it once closed
        std::unordered_map<string_t, std::size_t> index;  // key -> member, filled once the object is large
    };

    bool place(J value) {
        if (frames_.empty()) {
            root_ = std::move(value);
        } else if (frames_.back().object) {
            members_[pending_].second = std::move(value);
        } else {
            items_.push_back(std::move(value));
        }
        return true;
    }

    bool open(bool object) {
        if (frames_.size() >= kMaxJsonDepth) {
            error_ = depth_error_text();
            return false;
        }
        frames_.push_back(Frame{object, object ? members_.size() : items_.size(), pending_, {}});
        return true;
    }

    bool close() {
        const bool object = frames_.back().object;
        const std::size_t start = frames_.back().start;
        pending_ = frames_.back().slot;
        frames_.pop_back();
        return place(object ? take_object(start) : take_array(start));
    }

    J take_object(std::size_t start) {
        J value = J::object();
        auto& object = value.template get_ref<object_t&>();
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(start);
        if constexpr (kOrdered) {
            // Straight into the ordered map's vector: its own insert would look each key up again.
            auto& entries = static_cast<typename object_t::Container&>(object);
            entries.reserve(members_.size() - start);
            for (auto it = first; it != members_.end(); ++it) {
                entries.emplace_back(std::move(it->first), std::move(it->second));
            }
        } else {
            for (auto it = first; it != members_.end(); ++it) {
                object.emplace(std::move(it->first), std::move(it->second));
            }
        }
        members_.erase(first, members_.end());
        return value;
    }

    J take_array(std::size_t start) {
        J value = J::array();
        auto& array = value.template get_ref<array_t&>();
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(start);
        array.reserve(items_.size() - start);
        array.insert(array.end(), std::make_move_iterator(first), std::make_move_iterator(items_.end()));
        items_.erase(first, items_.end());
        return value;
    }

    J root_;
    std::size_t pending_ = 0;
    std::vector<std::pair<string_t, J>> members_;
    std::vector<J> items_;
    std::vector<Frame> frames_;
    std::string error_;
};

}  // namespace

template <class J>
std::optional<J> parse_bounded(std::string_view text, std::string* error) {
    // The usual text is read without the library's lexer, into the same builder; the rest, errors among
    // it, by the library from the start.
    {
        BoundedBuilder<J> plain;
        if (read_plain_json(text, plain)) {
            if (auto value = plain.result()) return value;
        }
    }
    BoundedBuilder<J> builder;
    const bool ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                 /*strict=*/true);
    auto value = ok ? builder.result() : std::nullopt;
    if (!value && error != nullptr) *error = builder.error().empty() ? "invalid JSON" : builder.error();
    return value;
}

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
            --depth;
        }
    }
    return true;
}

template <class J>
bool within_depth(const J& value, std::size_t max_depth) {
    if (!value.is_structured()) return true;
    if (max_depth == 0) return false;
    // Containers still to look into, with their own depth; a flat value needs none.
    std::vector<std::pair<const J*, std::size_t>> open;
    for (const auto& child : value) {
        if (child.is_structured()) open.emplace_back(&child, 2);
    }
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

template std::optional<nlohmann::ordered_json> parse_bounded(std::string_view, std::string*);
template std::optional<nlohmann::json> parse_bounded(std::string_view, std::string*);
template bool within_depth(const nlohmann::ordered_json&, std::size_t);
template bool within_depth(const nlohmann::json&, std::size_t);

}  // namespace ondrel::json
