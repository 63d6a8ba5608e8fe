/*
 * Words the strict reader's errors and turns text into JSON values. Type and value errors share
 * `describe` for the part that was found and leave as a ReadError, as does a failed parse, so
 * callers have one exception type to catch. The unknown variant text is only returned; its caller
 * throws it.
 */
#include "base/json/strict_reader.hpp"

#include <fmt/format.h>

#include "base/json/bounded.hpp"

namespace ondrel::json {

std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float: {
            // A whole value keeps its decimal point ("1.0"), as the reader's texts show floats.
            std::string text = fmt::format("{}", v.get<double>());
            // Digits alone mark a whole value: "2" becomes "2.0", while "1e+20" is left alone for
            // its "e", and "inf" and "nan" for their letters.
            if (text.find_first_of(".eEin") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        // `dump` adds the quotes and escapes quotes within the text, so the end of the value stays
        // recognisable in the message.
        case Json::value_t::string: return "string " + v.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

void throw_invalid_type(const Json& v, std::string_view expected) {
    throw ReadError(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

void throw_invalid_value(const Json& v, std::string_view expected) {
    throw ReadError(fmt::format("invalid value: {}, expected {}", describe(v), expected));
}

std::string unknown_variant_text(std::string_view value, const std::vector<std::string_view>& expected) {
    std::string out = fmt::format("unknown variant `{}`, ", value);
    if (expected.empty()) return out + "there are no variants";
    if (expected.size() == 1) return out + fmt::format("expected `{}`", expected[0]);
    if (expected.size() == 2) return out + fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
    // From three names on: a, b and c give "expected one of `a`, `b`, `c`".
    out += "expected one of ";
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", expected[i]);
    }
    return out;
}

Json parse(std::string_view text) {
    std::string error;
    auto value = parse_bounded<Json>(text, &error);
    if (!value) throw ReadError(error);
    return std::move(*value);
}

}  // namespace ondrel::json
