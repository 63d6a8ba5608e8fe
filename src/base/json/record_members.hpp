#pragma once
// A record's members named once, in one table that both its reader and its writer go through: a field
// cannot be read under one name and written under another, nor added to one side only. The table's order
// is the order members are read in (the first missing or mistyped one is the error) and written in.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json/reserved.hpp"
#include "base/json/strict_reader.hpp"

namespace ondrel::json {

// How an empty optional member is written: as null, or left out.
enum class WhenEmpty { Null, Omitted };

template <class R, class T>
struct Member {
    std::string_view name;
    T R::*field;
    WhenEmpty when_empty = WhenEmpty::Null;
};

// A member holding one of a fixed list of names, each standing for a value of `E`.
template <class R, class E>
struct VariantMember {
    std::string_view name;
    E R::*field;
    const std::vector<std::pair<std::string_view, E>>* variants;
};

template <class R, class T>
constexpr Member<R, T> member(std::string_view name, T R::*field, WhenEmpty when_empty = WhenEmpty::Null) {
    return {name, field, when_empty};
}

template <class R, class E>
constexpr VariantMember<R, E> variant_member(std::string_view name, E R::*field,
                                             const std::vector<std::pair<std::string_view, E>>& variants) {
    return {name, field, &variants};
}

namespace record_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
Json written(const T& value) {
    if constexpr (requires { value.to_json(); }) {
        return value.to_json();
    } else if constexpr (IsVector<T>::value) {
        Json items = reserved_array(value.size());
        for (const auto& item : value) items.push_back(written(item));
        return items;
    } else {
        return Json(value);
    }
}

template <class R, class T>
void read_one(const Json& object, R& record, const Member<R, T>& m) {
    record.*m.field = field<T>(object, m.name);
}

template <class R, class E>
void read_one(const Json& object, R& record, const VariantMember<R, E>& m) {
    const auto it = object.find(m.name);
    if (it == object.end()) throw ReadError("missing field `" + std::string(m.name) + "`");
    record.*m.field = read_variant<E>(*it, *m.variants);
}

template <class R, class T>
void write_one(Json& object, const R& record, const Member<R, T>& m) {
    const T& value = record.*m.field;
    if constexpr (IsOptional<T>::value) {
        if (!value) {
            if (m.when_empty == WhenEmpty::Null) add_new_member(object, m.name, nullptr);
            return;
        }
        add_new_member(object, m.name, written(*value));
    } else {
        add_new_member(object, m.name, written(value));
    }
}

template <class R, class E>
void write_one(Json& object, const R& record, const VariantMember<R, E>& m) {
    for (const auto& [name, value] : *m.variants) {
        if (value == record.*m.field) {
            add_new_member(object, m.name, name);
            return;
        }
    }
    throw std::logic_error("no name for the value of `" + std::string(m.name) + "`");
}

}  // namespace record_detail

// The record that `object` holds, member by member in the table's order.
template <class R, class... M>
R read_members(const Json& object, const std::tuple<M...>& members) {
    R record;
    std::apply([&](const auto&... m) { (record_detail::read_one(object, record, m), ...); }, members);
    return record;
}

template <class R, class... M>
Json write_members(const R& record, const std::tuple<M...>& members) {
    Json object = reserved_object(sizeof...(M));
    std::apply([&](const auto&... m) { (record_detail::write_one(object, record, m), ...); }, members);
    return object;
}

}  // namespace ondrel::json
