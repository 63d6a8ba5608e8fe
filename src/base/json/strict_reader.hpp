#pragma once
// One strict reader for JSON that comes from outside: no silent float→int or negative→unsigned
// conversion, and error texts in one fixed form ("missing field `x`", "invalid type: …, expected …",
// "unknown variant `v`, expected one of …").
//
// A record type R is readable when it declares `static R read_json(const Json&)`; inside it, use
// `field<T>(obj, "name")` for each member.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondrel::json {

using Json = nlohmann::ordered_json;

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "integer `5`", "string \"abc\"", "null", "map", "sequence", "boolean `true`", "floating point `1.5`"
std::string describe(const Json& v);
[[noreturn]] void throw_invalid_type(const Json& v, std::string_view expected);
[[noreturn]] void throw_invalid_value(const Json& v, std::string_view expected);
std::string unknown_variant_text(std::string_view value, const std::vector<std::string_view>& expected);

// Parses text within the nesting bound (lib/json/bounded.hpp); a syntax error or a too deep value
// becomes a ReadError.
Json parse(std::string_view text);

template <class T>
struct Reader;

template <class T>
concept HasReadJson = requires(const Json& j) {
    { T::read_json(j) } -> std::same_as<T>;
};

// What a type error names as expected: a record may declare `static constexpr const char* kJsonName`.
template <class T>
constexpr const char* record_name() {
    if constexpr (requires { T::kJsonName; }) {
        return T::kJsonName;
    } else {
        return "a map";
    }
}

template <class T>
T read(const Json& v) {
    if constexpr (HasReadJson<T>) {
        if (!v.is_object()) throw_invalid_type(v, record_name<T>());
        return T::read_json(v);
    } else {
        return Reader<T>::read(v);
    }
}

template <>
struct Reader<std::string> {
    static std::string read(const Json& v) {
        if (!v.is_string()) throw_invalid_type(v, "a string");
        return v.get<std::string>();
    }
};

template <>
struct Reader<bool> {
    static bool read(const Json& v) {
        if (!v.is_boolean()) throw_invalid_type(v, "a boolean");
        return v.get<bool>();
    }
};

template <>
struct Reader<Json> {
    static Json read(const Json& v) { return v; }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct Reader<T> {
    static T read(const Json& v) {
        const char* expected = type_name();
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) throw_invalid_value(v, expected);
            return static_cast<T>(u);
        }
        if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max())
                    throw_invalid_value(v, expected);
            } else {
                if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
                    throw_invalid_value(v, expected);
            }
            return static_cast<T>(i);
        }
        throw_invalid_type(v, expected);
    }
    static const char* type_name() {
        if constexpr (std::is_unsigned_v<T>) {
            switch (sizeof(T)) {
                case 1: return "u8";
                case 2: return "u16";
                case 4: return "u32";
                default: return "u64";
            }
        } else {
            switch (sizeof(T)) {
                case 1: return "i8";
                case 2: return "i16";
                case 4: return "i32";
                default: return "i64";
            }
        }
    }
};

template <>
struct Reader<double> {
    static double read(const Json& v) {
        if (!v.is_number()) throw_invalid_type(v, "f64");
        return v.get<double>();
    }
};

template <class T>
struct Reader<std::optional<T>> {
    static std::optional<T> read(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return json::read<T>(v);
    }
};

template <class T>
struct Reader<std::vector<T>> {
    static std::vector<T> read(const Json& v) {
        if (!v.is_array()) throw_invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(json::read<T>(item));
        return out;
    }
};

template <class T>
struct Reader<std::map<std::string, T>> {
    static std::map<std::string, T> read(const Json& v) {
        if (!v.is_object()) throw_invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (const auto& [k, item] : v.items()) out.emplace(k, json::read<T>(item));
        return out;
    }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A member of a record: a missing optional member reads as empty; a missing required one fails.
template <class T>
T field(const Json& obj, std::string_view name) {
    const auto it = obj.find(name);
    if (it == obj.end()) {
        if constexpr (IsOptional<T>::value) {
            return std::nullopt;
        } else {
            throw ReadError("missing field `" + std::string(name) + "`");
        }
    }
    return read<T>(*it);
}

// A member with a default when absent or null.
template <class T>
T field_or(const Json& obj, std::string_view name, T fallback) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return fallback;
    return read<T>(*it);
}

// The variant that `variants` names `name`; nullopt when none is.
template <class E>
std::optional<E> variant_named(std::string_view name, const std::vector<std::pair<std::string_view, E>>& variants) {
    for (const auto& [variant_name, value] : variants) {
        if (variant_name == name) return value;
    }
    return std::nullopt;
}

// Reads a string member against a fixed list of variant names.
template <class E>
E read_variant(const Json& v, const std::vector<std::pair<std::string_view, E>>& variants) {
    if (!v.is_string()) throw_invalid_type(v, "a string");
    const auto& s = v.get_ref<const std::string&>();
    if (const auto value = variant_named(s, variants)) return *value;
    std::vector<std::string_view> names;
    for (const auto& variant : variants) names.push_back(variant.first);
    throw ReadError(unknown_variant_text(s, names));
}

}  // namespace ondrel::json
