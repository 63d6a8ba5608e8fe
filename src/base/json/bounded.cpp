#include "base/json/bounded.hpp"

#include <algorithm>
#include <iterator>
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

// Builds the value bottom-up: an open container gathers its members or items on a scratch stack shared
// by all containers, and becomes a value when it closes, with room for exactly what it holds. Growing
// an object member by member would copy its earlier members at each growth (their keys are const).
// A container beyond the bound refuses the text but is read on, counted and never built, so that the
// members after it can still be found; the first error is the one given.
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

    // A key already given in this object takes the new value in its first place. Until the value is read
    // the member holds a discarded value, which no finished text keeps.
    bool key(string_t& name) {
        if (skipped_ > 0) return true;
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
            members_[pending_].second = J(J::value_t::discarded);
        } else {
            if (!frame.index.empty()) frame.index.emplace(name, members_.size());
            pending_ = members_.size();
            members_.emplace_back(std::move(name), J(J::value_t::discarded));
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (error_.empty()) error_ = e.what();
        return false;
    }

    void refuse(std::string error) {
        if (error_.empty()) error_ = std::move(error);
    }

    std::optional<J> result() {
        if (!error_.empty() || !frames_.empty()) return std::nullopt;
        return std::move(root_);
    }
    const std::string& error() const { return error_; }

    // The outermost object's member `key` as far as it was read, when its value is no container.
    std::optional<J> member_read(std::string_view key) const {
        const auto scalar = [](const J& v) {
            return v.is_structured() || v.is_discarded() ? std::nullopt : std::optional<J>(v);
        };
        if (frames_.empty()) {
            if (!root_.is_object()) return std::nullopt;
            const auto it = root_.find(key);
            return it == root_.end() ? std::nullopt : scalar(*it);
        }
        if (!frames_.front().object) return std::nullopt;
        // The outermost object's members lie before those of the first object open inside it.
        std::size_t end = members_.size();
        for (std::size_t i = 1; i < frames_.size(); ++i) {
            if (frames_[i].object) {
                end = frames_[i].start;
                break;
            }
        }
        for (std::size_t i = 0; i < end; ++i) {
            if (members_[i].first == key) return scalar(members_[i].second);
        }
        return std::nullopt;
    }

private:
    struct Frame {
        bool object;
        std::size_t start;  // its first member in `members_`, or its first item in `items_`
        std::size_t slot;   // the member of the enclosing object that takes it once closed
        std::unordered_map<string_t, std::size_t> index;  // key -> member, filled once the object is large
    };

    bool place(J value) {
        if (skipped_ > 0) return true;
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
        if (skipped_ > 0 || frames_.size() >= kMaxJsonDepth) {
            refuse(depth_error_text());
            ++skipped_;
            return true;
        }
        frames_.push_back(Frame{object, object ? members_.size() : items_.size(), pending_, {}});
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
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
    std::size_t skipped_ = 0;  // containers open beyond the bound
    std::string error_;
};

// The library reads a NUL byte outside a text as the end of its input, so bytes after one would pass
// unread: such a text is refused as the library refuses any byte after its value.
std::optional<std::string> nul_error(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t line_start = text.rfind('\n', at);
    const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
    const auto lines =
        static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    const nlohmann::detail::position_t position{at + 1, column, lines};
    return nlohmann::json::parse_error::create(
               101, position, "syntax error while parsing value - unexpected NUL byte; expected end of input", nullptr)
        .what();
}

}  // namespace

template <class J>
std::optional<J> parse_bounded(std::string_view text, std::string* error, MemberOnRefusal<J>* member) {
    BoundedBuilder<J> builder;
    const bool ok = J::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                                 /*strict=*/true);
    if (ok) {
        if (auto nul = nul_error(text)) builder.refuse(std::move(*nul));
    }
    auto value = ok ? builder.result() : std::nullopt;
    if (!value) {
        if (error != nullptr) *error = builder.error().empty() ? "invalid JSON" : builder.error();
        if (member != nullptr) member->value = builder.member_read(member->key);
    }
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

template std::optional<nlohmann::ordered_json> parse_bounded(std::string_view, std::string*,
                                                             MemberOnRefusal<nlohmann::ordered_json>*);
template std::optional<nlohmann::json> parse_bounded(std::string_view, std::string*, MemberOnRefusal<nlohmann::json>*);
template bool within_depth(const nlohmann::ordered_json&, std::size_t);
template bool within_depth(const nlohmann::json&, std::size_t);

}  // namespace ondrel::json
