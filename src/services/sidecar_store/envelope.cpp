/*
 * Converts sidecar envelopes between their struct and JSON text, with two readers of different
 * strictness. parse_sidecar_envelope demands version 1 and turns a reader exception into an error
 * result, while parse_sidecar_summary takes whatever usable fields it finds and keeps defaults for
 * the rest. Trees nested in an envelope pass through to_sorted_json when read, so serialising them
 * again gives a stable key order.
 */
#include "services/sidecar_store/envelope.hpp"

#include <algorithm>
#include <array>

#include "base/json/bounded.hpp"

namespace ondrel::sidecar {

namespace {

// The search is linear, so the order has no effect on the result. A string added here makes
// schema_version_for return "v1" for it.
constexpr std::array<std::string_view, 37> kKnownKinds = {
    "alta_statement",
    "balance_sheet",
    "bank_reconciliation",
    "bank_statement",
    "brokerage_statement",
    "cash_flow_statement",
    "check",
    "childcare_expense",
    "crypto_report",
    "depreciation_schedule",
    "divorce_decree",
    "donation_receipt",
    "engagement_letter",
    "equity_statement",
    "gambling_statement",
    "id_card",
    "income_statement",
    "insurance_declaration",
    "inventory_report",
    "invoice",
    "lease_agreement",
    "medical_expense",
    "mileage_log",
    "mortgage_statement",
    "multiform_pdf",
    "pay_stub",
    "payroll_summary",
    "receipt",
    "rental_income_summary",
    "retirement_statement",
    "tax_bill",
    "tax_form",
    "tax_notice",
    "tax_organizer",
    "tax_payment",
    "tax_return",
    "utility_bill",
};

// Invalid UTF-8 is written as the replacement character; with the default handler, dump would
// throw.
std::string dump_text(const std::string& s) {
    return SortedJson(s).dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

std::string dump_tree(const SortedJson& j) { return j.dump(-1, ' ', false, SortedJson::error_handler_t::replace); }

// A JSON number held as an integer that is not negative.
std::optional<std::uint64_t> non_negative_integer(const json::Json& v) {
    // The parser stores 1 as unsigned, but a tree built in code may hold the same 1 as a signed
    // integer, so both forms are accepted. A float such as 1.0 is refused even though its value is
    // whole.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> schema_version_for(const std::optional<std::string>& classification) {
    if (!classification) return std::nullopt;
    if (std::find(kKnownKinds.begin(), kKnownKinds.end(), *classification) == kKnownKinds.end()) return std::nullopt;
    return std::string("v1");
}

// Rebuilds the tree node by node, because the sorting comes from SortedJson's own object type.
// Arrays keep their order, and integers stay signed or unsigned as they were, so large values are
// not squeezed through a double.
SortedJson to_sorted_json(const json::Json& value) {
    switch (value.type()) {
        case json::Json::value_t::object: {
            SortedJson out = SortedJson::object();
            for (const auto& [k, v] : value.items()) out[k] = to_sorted_json(v);
            return out;
        }
        case json::Json::value_t::array: {
            SortedJson out = SortedJson::array();
            for (const auto& v : value) out.push_back(to_sorted_json(v));
            return out;
        }
        case json::Json::value_t::string: return value.get<std::string>();
        case json::Json::value_t::boolean: return value.get<bool>();
        case json::Json::value_t::number_unsigned: return value.get<std::uint64_t>();
        case json::Json::value_t::number_integer: return value.get<std::int64_t>();
        case json::Json::value_t::number_float: return value.get<double>();
        // Null ends up here, and so does any kind of value without a case above.
        default: return nullptr;
    }
}

// The outer object is joined by hand because SortedJson would reorder its members. Version is
// always written first, so each optional member can bring its own leading comma: classification
// "receipt" with confidence 0.5 gives {"version":1,"classification":"receipt","confidence":0.5}.
std::string serialize_envelope(const SidecarEnvelope& e) {
    std::string out = "{\"version\":" + std::to_string(e.version);
    if (e.schema_version) out += ",\"schemaVersion\":" + dump_text(*e.schema_version);
    if (e.classification) out += ",\"classification\":" + dump_text(*e.classification);
    if (e.confidence) out += ",\"confidence\":" + SortedJson(*e.confidence).dump();  // non-finite dumps as null
    if (e.reasoning) out += ",\"reasoning\":" + dump_text(*e.reasoning);
    if (e.parsed_json) out += ",\"parsedJson\":" + dump_tree(*e.parsed_json);
    if (e.metadata) out += ",\"metadata\":" + dump_tree(*e.metadata);
    out += "}";
    return out;
}

SidecarEnvelope sidecar_envelope_from_json(const json::Json& value) {
    if (!value.is_object()) json::throw_invalid_type(value, "struct SidecarEnvelope");
    SidecarEnvelope e;
    // Fields are read in this order, so when several are bad the first one decides the message.
    e.version = json::field<std::uint32_t>(value, "version");
    e.schema_version = json::field<std::optional<std::string>>(value, "schemaVersion");
    e.classification = json::field<std::optional<std::string>>(value, "classification");
    e.confidence = json::field<std::optional<double>>(value, "confidence");
    e.reasoning = json::field<std::optional<std::string>>(value, "reasoning");
    if (auto v = json::field<std::optional<json::Json>>(value, "parsedJson")) e.parsed_json = to_sorted_json(*v);
    if (auto v = json::field<std::optional<json::Json>>(value, "metadata")) e.metadata = to_sorted_json(*v);
    return e;
}

// The version is judged before any other field, so an envelope of another version is reported as
// unsupported and not as malformed. A missing version, a negative one or one of the wrong type is
// reported as "none".
Result<SidecarEnvelope> parse_sidecar_envelope(const json::Json& tree) {
    std::optional<std::uint64_t> version;
    if (tree.is_object()) {
        if (const auto it = tree.find("version"); it != tree.end()) version = non_negative_integer(*it);
    }
    if (!version) return fail(AppError::path_validation("Unsupported sidecar version: none"));
    // Compared at 64 bits, before the value is read into the 32-bit field: 4294967297, which would
    // wrap to 1 in 32 bits, is refused here.
    if (*version != 1)
        return fail(AppError::path_validation("Unsupported sidecar version: " + std::to_string(*version)));
    try {
        return sidecar_envelope_from_json(tree);
    } catch (const json::ReadError& e) {
        return fail(AppError::path_validation(std::string("Invalid sidecar envelope: ") + e.what()));
    }
}

// Each field is judged by itself, and one of the wrong type keeps its default.
// {"classification":5,"version":2} gives no classification and version 2; unlike the strict
// parser, this one accepts any version that is not negative.
SidecarSummary parse_sidecar_summary(std::string_view bytes) {
    SidecarSummary summary;
    if (!json::text_within_depth(bytes)) return summary;
    const auto tree = json::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (tree.is_discarded() || !tree.is_object()) return summary;
    if (const auto it = tree.find("classification"); it != tree.end() && it->is_string()) {
        summary.classification = it->get<std::string>();
    }
    if (const auto it = tree.find("schemaVersion"); it != tree.end() && it->is_string()) {
        summary.schema_version = it->get<std::string>();
    }
    if (const auto it = tree.find("version"); it != tree.end()) {
        if (auto v = non_negative_integer(*it)) summary.version = *v;
    }
    return summary;
}

}  // namespace ondrel::sidecar
