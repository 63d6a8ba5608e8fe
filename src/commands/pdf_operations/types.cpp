/*
 * Reads PDF edit requests from JSON into structs, and writes operations, validation rows and run
 * results as JSON. Each reader fills a local struct by handing read_record a table of keys and
 * callbacks, so a record may arrive as an object or as a positional array. Operations are chosen
 * by tag first; the tag's index in kTags ties together the JSON name, the switch in read_kind and
 * the alternative order of PdfEditOperation. Malformed input is reported by exception, so a
 * half-filled struct is not returned. Output uses the object form only.
 */
#include "commands/pdf_operations/types.hpp"

#include <algorithm>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace ondrel::pdf {

namespace {

using json::ReadError;

// Pairs a JSON key with the callback that stores its value. The order of a list of these is part
// of the input format, because the array form assigns values by position.
struct FieldSpec {
    std::string_view key;
    std::function<void(const Json&)> read;
};

// A record from an object (entries in sorted key order, then presence in declaration order) or from an
// array of its field values in declaration order.
void read_record(const Json& v, std::string_view expectation, const std::vector<FieldSpec>& fields) {
    if (v.is_object()) {
        std::vector<std::pair<std::string_view, std::size_t>> present;
        for (const auto& [key, value] : v.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // Keys without a matching field are passed over silently. Operations rely on this:
                // their object still contains "operationType" when it gets here.
                if (fields[i].key == key) present.emplace_back(fields[i].key, i);
            }
        }
        // Sorting fixes which error is reported when several values are bad: the one with the
        // smallest key, whatever order the input had.
        std::sort(present.begin(), present.end());
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, i] : present) {
            fields[i].read(v.at(std::string(key)));
            seen[i] = true;
        }
        // Runs after the values are read, so a bad value is reported ahead of a missing field.
        // Every listed field must be present; a null counts as present and is left to its reader.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i]) throw ReadError(fmt::format("missing field `{}`", fields[i].key));
        }
        return;
    }
    if (v.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // With three fields and two values, the first two are read and then i = 2 reports
            // "invalid length 2". A bad value among those two would be reported first.
            if (i >= v.size()) {
                throw ReadError(
                    fmt::format("invalid length {}, expected {} with {} elements", i, expectation, fields.size()));
            }
            fields[i].read(v[i]);
        }
        // Surplus values are an error here, unlike surplus keys in the object form.
        if (v.size() > fields.size()) {
            throw ReadError(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
        }
        return;
    }
    json::throw_invalid_type(v, expectation);
}

template <class T>
std::function<void(const Json&)> into(T& slot) {
    // Holds a reference to the slot, so the callback must not outlive the struct being filled. The
    // readers below keep to this by using their callbacks within one read_record call.
    return [&slot](const Json& value) { slot = json::read<T>(value); };
}

PageOrientation read_orientation(const Json& v) {
    PageOrientation o;
    read_record(
        v, "struct PageOrientation",
        {{"pageNumber", into(o.page_number)}, {"originalOrientationAngle", into(o.original_orientation_angle)}});
    return o;
}

SplitSegment read_segment(const Json& v) {
    SplitSegment s;
    read_record(
        v, "struct SplitSegment",
        {{"startPage", into(s.start_page)}, {"endPage", into(s.end_page)}, {"outputPath", into(s.output_path)}});
    return s;
}

template <class T, class F>
std::function<void(const Json&)> list_of(std::vector<T>& slot, F read_one) {
    // As in into, the slot is captured by reference, while the element reader is copied. If an
    // element throws, the list stays partly filled, but the exception also abandons the record
    // around it.
    return [&slot, read_one](const Json& value) {
        if (!value.is_array()) json::throw_invalid_type(value, "a sequence");
        slot.clear();
        for (const auto& item : value) slot.push_back(read_one(item));
    };
}

std::function<void(const Json&)> operations_into(std::vector<PdfEditOperation>& slot) {
    // Each element goes through read_operation, so one list may mix operations in object form and
    // in array form.
    return list_of(slot, read_operation);
}

// The order is binding: read_kind switches on the index, and to_json looks names up by the
// variant's index. A new or moved entry needs the same change in both places.
constexpr std::string_view kTags[] = {"rotatePages",  "autoRotatePages", "deletePages",
                                      "reorderPages", "merge",           "split"};

std::size_t read_tag(const Json& v) {
    if (!v.is_string()) json::throw_invalid_type(v, "variant identifier");
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < std::size(kTags); ++i) {
        // The match is exact, including case: "split" gives 5, while "Split" ends in the error
        // below, which is given all the known tags.
        if (kTags[i] == s) return i;
    }
    throw ReadError(json::unknown_variant_text(s, std::vector<std::string_view>(std::begin(kTags), std::end(kTags))));
}

// The body is either the whole operation object or the array with its tag already removed. Each
// case builds its own struct, which converts to the matching variant alternative on return.
PdfEditOperation read_kind(std::size_t tag, const Json& body) {
    switch (tag) {
        case 0: {
            RotatePages op;
            read_record(body, "struct variant PdfEditOperation::RotatePages",
                        {{"sourcePath", into(op.source_path)},
                         {"pageNumbers", into(op.page_numbers)},
                         {"rotationDegrees", into(op.rotation_degrees)},
                         {"outputPath", into(op.output_path)}});
            return op;
        }
        case 1: {
            AutoRotatePages op;
            read_record(body, "struct variant PdfEditOperation::AutoRotatePages",
                        {{"sourcePath", into(op.source_path)},
                         {"pageOrientations", list_of(op.page_orientations, read_orientation)},
                         {"outputPath", into(op.output_path)}});
            return op;
        }
        case 2: {
            DeletePages op;
            read_record(body, "struct variant PdfEditOperation::DeletePages",
                        {{"sourcePath", into(op.source_path)},
                         {"excludePageNumbers", into(op.exclude_page_numbers)},
                         {"outputPath", into(op.output_path)}});
            return op;
        }
        case 3: {
            ReorderPages op;
            read_record(body, "struct variant PdfEditOperation::ReorderPages",
                        {{"sourcePath", into(op.source_path)},
                         {"newOrder", into(op.new_order)},
                         {"outputPath", into(op.output_path)}});
            return op;
        }
        case 4: {
            Merge op;
            read_record(body, "struct variant PdfEditOperation::Merge",
                        {{"sourcePaths", into(op.source_paths)}, {"outputPath", into(op.output_path)}});
            return op;
        }
        // Reached for 5 only, since read_tag returns nothing above that. Split has no outputPath
        // of its own; each segment carries one.
        default: {
            Split op;
            read_record(body, "struct variant PdfEditOperation::Split",
                        {{"sourcePath", into(op.source_path)}, {"segments", list_of(op.segments, read_segment)}});
            return op;
        }
    }
}

constexpr std::string_view kOperationExpectation = "internally tagged enum PdfEditOperation";

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

PdfEditOperation read_operation(const Json& v) {
    if (v.is_object()) {
        // The tag is looked up before anything else, so an absent or unknown operationType is
        // reported ahead of errors in the other fields.
        const auto tag = v.find("operationType");
        if (tag == v.end()) throw ReadError("missing field `operationType`");
        return read_kind(read_tag(*tag), v);
    }
    if (v.is_array()) {
        if (v.empty()) throw ReadError(fmt::format("invalid length 0, expected {}", kOperationExpectation));
        const std::size_t tag = read_tag(v[0]);
        // The tag is dropped so that positions line up with the field list: ["merge", ["a.pdf"],
        // "out.pdf"] becomes [["a.pdf"], "out.pdf"]. Lengths in later errors therefore leave the
        // tag out: ["merge"] alone reports length 0, not 1.
        Json rest = Json::array();
        for (std::size_t i = 1; i < v.size(); ++i) rest.push_back(v[i]);
        return read_kind(tag, rest);
    }
    json::throw_invalid_type(v, kOperationExpectation);
}

ValidatePdfEditsRequest read_validate_request(const Json& v) {
    ValidatePdfEditsRequest r;
    // In array form the order is root, operations, delimiter. The execute request has toolCallId
    // in second place, so the two array forms are not interchangeable.
    read_record(v, "struct ValidatePdfEditsRequest",
                {{"pickedRoot", into(r.picked_root)},
                 {"operations", operations_into(r.operations)},
                 {"delimiter", into(r.delimiter)}});
    return r;
}

ExecutePdfEditsRequest read_execute_request(const Json& v) {
    ExecutePdfEditsRequest r;
    read_record(v, "struct ExecutePdfEditsRequest",
                {{"pickedRoot", into(r.picked_root)},
                 {"toolCallId", into(r.tool_call_id)},
                 {"operations", operations_into(r.operations)},
                 {"delimiter", into(r.delimiter)}});
    return r;
}

// Uses the keys that read_operation looks for, so the result has the shape that function accepts.
// An operation that came in as an array goes out as an object.
Json to_json(const PdfEditOperation& op) {
    Json j = Json::object();
    j["operationType"] = std::string(kTags[op.index()]);
    std::visit(
        [&j](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, RotatePages>) {
                j["sourcePath"] = k.source_path;
                j["pageNumbers"] = k.page_numbers;
                j["rotationDegrees"] = k.rotation_degrees;
                j["outputPath"] = k.output_path;
            } else if constexpr (std::is_same_v<K, AutoRotatePages>) {
                j["sourcePath"] = k.source_path;
                Json list = Json::array();
                for (const auto& o : k.page_orientations) {
                    // Written with named keys even if the orientation was read from a positional
                    // array.
                    Json e = Json::object();
                    e["pageNumber"] = o.page_number;
                    e["originalOrientationAngle"] = o.original_orientation_angle;
                    list.push_back(std::move(e));
                }
                j["pageOrientations"] = std::move(list);
                j["outputPath"] = k.output_path;
            } else if constexpr (std::is_same_v<K, DeletePages>) {
                j["sourcePath"] = k.source_path;
                j["excludePageNumbers"] = k.exclude_page_numbers;
                j["outputPath"] = k.output_path;
            } else if constexpr (std::is_same_v<K, ReorderPages>) {
                j["sourcePath"] = k.source_path;
                j["newOrder"] = k.new_order;
                j["outputPath"] = k.output_path;
            } else if constexpr (std::is_same_v<K, Merge>) {
                j["sourcePaths"] = k.source_paths;
                j["outputPath"] = k.output_path;
            } else if constexpr (std::is_same_v<K, Split>) {
                j["sourcePath"] = k.source_path;
                Json list = Json::array();
                for (const auto& s : k.segments) {
                    Json e = Json::object();
                    e["startPage"] = s.start_page;
                    e["endPage"] = s.end_page;
                    e["outputPath"] = s.output_path;
                    list.push_back(std::move(e));
                }
                j["segments"] = std::move(list);
            } else {
                // Depends on K, so it is evaluated only if this branch is instantiated: a new
                // variant alternative without a branch above stops the build instead of producing
                // JSON with nothing but a tag.
                static_assert(kUnhandledOperation<K>);
            }
        },
        op);
    return j;
}

Json to_json(const PdfEditValidationResult& row) {
    Json j = Json::object();
    j["index"] = row.index;
    j["ok"] = row.ok;
    // An absent message is written as null and its key is kept, so each row has the same set of
    // keys; the page count below is treated likewise.
    j["message"] = optional_json(row.message);
    j["pageCount"] = row.page_count ? Json(*row.page_count) : Json(nullptr);
    return j;
}

Json to_json(const ValidatePdfEditsResponse& response) {
    Json results = Json::array();
    for (const auto& r : response.results) results.push_back(to_json(r));
    Json ops = Json::array();
    // The operations go out in full next to the results, each list in its own stored order.
    for (const auto& op : response.operations) ops.push_back(to_json(op));
    Json j = Json::object();
    j["results"] = std::move(results);
    j["operations"] = std::move(ops);
    return j;
}

Json to_json(const PdfEditOperationResult& row) {
    Json j = Json::object();
    j["index"] = row.index;
    j["ok"] = row.ok;
    j["message"] = optional_json(row.message);
    // Created before the loop so that a row without output paths has an empty array; with the loop
    // alone the key would be missing.
    j["outputPaths"] = Json::array();
    for (const auto& p : row.output_paths) j["outputPaths"].push_back(p);
    j["isIntermediate"] = row.is_intermediate;
    return j;
}

Json to_json(const ShelvedSource& shelved) {
    Json j = Json::object();
    j["originalPath"] = shelved.original_path;
    j["finalPath"] = shelved.final_path;
    j["suffixApplied"] = shelved.suffix_applied;
    return j;
}

Json to_json(const PdfEditCompletedPayload& payload) {
    Json j = Json::object();
    j["toolCallId"] = payload.tool_call_id;
    // Both lists start as empty arrays, so a payload without results or shelved sources still
    // carries the two keys.
    j["results"] = Json::array();
    for (const auto& r : payload.results) j["results"].push_back(to_json(r));
    j["shelvedSources"] = Json::array();
    for (const auto& s : payload.shelved_sources) j["shelvedSources"].push_back(to_json(s));
    return j;
}

Json start_response_json(std::uint64_t total_operations) {
    Json j = Json::object();
    j["totalOperations"] = total_operations;
    return j;
}

}  // namespace ondrel::pdf
