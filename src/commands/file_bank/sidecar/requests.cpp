/*
 * Turns the JSON arguments of the sidecar commands into request structs, throwing on the first
 * value that does not fit. Each reader lists its fields as key, kind and a setter bound to a
 * struct member, and read_fields() walks that table for either an object or an array. convert()
 * checks each value against its kind before the setter stores it. The order of a table is part of
 * the input format, because array input is matched by position.
 */
#include "commands/file_bank/sidecar/requests.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

namespace ondrel {

namespace {

using json::Json;

enum class FieldKind { Text, OptionalText, TextList };

// The setter holds a reference to a request member, so a Field must not be used after that request
// is gone.
struct Field {
    std::string_view key;
    FieldKind kind;
    std::function<void(const Json&)> take;  // called with a value already checked for its kind
};

std::string text_of(const Json& v) {
    if (!v.is_string()) json::throw_invalid_type(v, "a string");
    return v.get<std::string>();
}

// The text_of() results are dropped on purpose: the calls serve to throw on a wrong type, so that
// take runs only on a value it can convert.
void convert(const Field& field, const Json& v) {
    switch (field.kind) {
        case FieldKind::Text: text_of(v); break;
        case FieldKind::OptionalText:
            if (!v.is_null()) text_of(v);
            break;
        case FieldKind::TextList:
            if (!v.is_array()) json::throw_invalid_type(v, "a sequence");
            for (const auto& item : v) text_of(item);
            break;
    }
    field.take(v);
}

void read_fields(const Json& value, const std::vector<Field>& fields, std::string_view record) {
    if (value.is_object()) {
        std::vector<std::string> keys;
        for (const auto& [k, _] : value.items()) keys.push_back(k);
        // Sorting makes the first error independent of the input order: with both fileId and orgId
        // of the wrong type, fileId is reported however the object was written.
        std::sort(keys.begin(), keys.end());
        std::vector<bool> seen(fields.size(), false);
        for (const auto& key : keys) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // A key that matches no field falls through the loop and is ignored.
                if (fields[i].key != key) continue;
                if (seen[i]) throw json::ReadError(fmt::format("duplicate field `{}`", key));
                convert(fields[i], value.at(key));
                seen[i] = true;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Runs after all present values were converted, so a wrong type is reported ahead of a
            // missing field. Missing fields are reported in table order, and an absent optional
            // one keeps its default.
            if (!seen[i] && fields[i].kind != FieldKind::OptionalText) {
                throw json::ReadError(fmt::format("missing field `{}`", fields[i].key));
            }
        }
        return;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Position replaces the key, so even an optional field needs its place, filled with
            // null. Two valid values for a seven-field request are converted, then i = 2 throws
            // "invalid length 2".
            if (i >= value.size()) {
                throw json::ReadError(
                    fmt::format("invalid length {}, expected struct {} with {} elements", i, record, fields.size()));
            }
            convert(fields[i], value[i]);
        }
        // Surplus values are refused, unlike unknown object keys: eight values for seven fields
        // throw "invalid length 8".
        if (value.size() > fields.size()) {
            throw json::ReadError(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        return;
    }
    json::throw_invalid_type(value, fmt::format("struct {}", record));
}

std::function<void(const Json&)> into(std::string& slot) {
    return [&slot](const Json& v) { slot = v.get<std::string>(); };
}
std::function<void(const Json&)> into(std::optional<std::string>& slot) {
    // An explicit null ends up the same as an absent key: no value.
    return [&slot](const Json& v) { slot = v.is_null() ? std::nullopt : std::optional(v.get<std::string>()); };
}
std::function<void(const Json&)> into(std::vector<std::string>& slot) {
    return [&slot](const Json& v) { slot = v.get<std::vector<std::string>>(); };
}

// R must have the members of LocalFileRecordRequest; record is used only in error texts. The
// setters point into the local r, which is filled before it is returned.
template <class R>
R read_local_file_request(const Json& value, std::string_view record) {
    R r;
    read_fields(value,
                {{"fileId", FieldKind::Text, into(r.file_id)},
                 {"localPath", FieldKind::Text, into(r.local_path)},
                 {"grantToken", FieldKind::OptionalText, into(r.grant_token)},
                 {"supabaseUrl", FieldKind::Text, into(r.supabase_url)},
                 {"publishableKey", FieldKind::Text, into(r.publishable_key)},
                 {"authToken", FieldKind::Text, into(r.auth_token)},
                 {"orgId", FieldKind::Text, into(r.org_id)}},
                record);
    return r;
}

}  // namespace

// The table order differs from the local-file requests: here orgId is second, there it is last, so
// array input for one does not fit the other.
FileBankWriteSidecarsRequest read_write_sidecars_request(const Json& value) {
    FileBankWriteSidecarsRequest r;
    read_fields(value,
                {{"fileIds", FieldKind::TextList, into(r.file_ids)},
                 {"orgId", FieldKind::Text, into(r.org_id)},
                 {"grantToken", FieldKind::OptionalText, into(r.grant_token)},
                 {"supabaseUrl", FieldKind::Text, into(r.supabase_url)},
                 {"publishableKey", FieldKind::Text, into(r.publishable_key)},
                 {"authToken", FieldKind::Text, into(r.auth_token)}},
                "FileBankWriteSidecarsRequest");
    return r;
}

RehydrateFileRequest read_rehydrate_file_request(const Json& value) {
    return read_local_file_request<RehydrateFileRequest>(value, "RehydrateFileRequest");
}

IngestSimpleTextFileRequest read_ingest_simple_text_file_request(const Json& value) {
    return read_local_file_request<IngestSimpleTextFileRequest>(value, "IngestSimpleTextFileRequest");
}

}  // namespace ondrel
