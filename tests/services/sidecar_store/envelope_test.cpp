/*
 * Checks how a SidecarEnvelope is written as JSON and read back. serialize_envelope writes compact
 * text in a fixed member order; parse_sidecar_envelope reads strictly and returns an error for a
 * wrong version or member type, while parse_sidecar_summary takes raw bytes and falls back to
 * defaults. schema_version_for tells which classifications have a schema version.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "services/sidecar_store/envelope.hpp"

namespace ondrel::sidecar {
namespace {

using json::Json;

TEST(SchemaVersion, OnlyTheKnownKindsExactly) {
    EXPECT_EQ(schema_version_for(std::string("invoice")), "v1");
    EXPECT_EQ(schema_version_for(std::string("utility_bill")), "v1");
    EXPECT_EQ(schema_version_for(std::string("alta_statement")), "v1");
    // The comparison is exact: neither case nor surrounding spaces are adjusted, and a longer word
    // that begins with a known kind does not count.
    for (const char* other : {"Invoice", " invoice", "invoices", "", "markdown_file"}) {
        EXPECT_EQ(schema_version_for(std::string(other)), std::nullopt) << other;
    }
    EXPECT_EQ(schema_version_for(std::nullopt), std::nullopt);
}

TEST(EnvelopeWriting, CompactOrderedAndWithoutAbsentMembers) {
    EXPECT_EQ(serialize_envelope({}), R"({"version":1})");

    SidecarEnvelope known;
    known.schema_version = "v1";
    known.classification = "invoice";
    known.confidence = 0.93;
    EXPECT_EQ(serialize_envelope(known),
              R"({"version":1,"schemaVersion":"v1","classification":"invoice","confidence":0.93})");

    SidecarEnvelope full;
    full.reasoning = "Line 1\n\"quoted\" é";
    // Sorting reaches objects at every depth, also those inside arrays, but array elements keep
    // their order, so [3,1] stays. "É" comes after "z" because its UTF-8 bytes are larger.
    full.parsed_json = to_sorted_json(Json::parse(R"({"z":1,"a":{"y":[3,1],"b":null},"É":true})"));
    full.metadata = to_sorted_json(Json::parse(R"([{"k2":2,"k1":1}])"));
    EXPECT_EQ(
        serialize_envelope(full),
        "{\"version\":1,\"reasoning\":\"Line 1\\n\\\"quoted\\\" é\",\"parsedJson\":{\"a\":{\"b\":null,\"y\":[3,1]},"
        "\"z\":1,\"É\":true},\"metadata\":[{\"k1\":1,\"k2\":2}]}");

    // JSON has no NaN, so it is written as null, and null reads back as an absent member. The
    // member is therefore present in the text but lost after a round trip.
    SidecarEnvelope nan;
    nan.confidence = std::nan("");
    EXPECT_EQ(serialize_envelope(nan), R"({"version":1,"confidence":null})");
    const auto back = parse_sidecar_envelope(Json::parse(serialize_envelope(nan)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->confidence, std::nullopt);
}

TEST(EnvelopeParsing, VersionCheckComesFirst) {
    // Only a non-negative integer counts as a version. 1.0 and 1e0 are parsed as floating-point
    // numbers and reported as "none", like strings and -1. Other integers are named in the
    // message, up to 18446744073709551615, the largest unsigned 64-bit value. The last two rows
    // have version 1 and so get as far as the member types.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"version":1.0})", "Unsupported sidecar version: none"},
        {R"({"version":"1"})", "Unsupported sidecar version: none"},
        {R"({})", "Unsupported sidecar version: none"},
        {R"([1])", "Unsupported sidecar version: none"},
        {R"({"version":-1})", "Unsupported sidecar version: none"},
        {R"({"version":null})", "Unsupported sidecar version: none"},
        {R"({"version":true})", "Unsupported sidecar version: none"},
        {R"({"version":1e0})", "Unsupported sidecar version: none"},
        {R"({"version":3})", "Unsupported sidecar version: 3"},
        {R"({"version":18446744073709551615})", "Unsupported sidecar version: 18446744073709551615"},
        {R"({"version":1,"confidence":"high"})",
         "Invalid sidecar envelope: invalid type: string \"high\", expected f64"},
        {R"({"version":1,"classification":7})",
         "Invalid sidecar envelope: invalid type: integer `7`, expected a string"},
    };
    for (const auto& [text, message] : cases) {
        const auto r = parse_sidecar_envelope(Json::parse(text));
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), AppError::path_validation(message)) << text;
    }
}

TEST(EnvelopeParsing, OptionalMembersMayBeAbsentOrNull) {
    // An unknown member such as "extra" is ignored, and a null classification equals an absent
    // one, so the result matches a default envelope.
    const auto only_version = parse_sidecar_envelope(Json::parse(R"({"version":1,"classification":null,"extra":5})"));
    ASSERT_TRUE(only_version.has_value());
    EXPECT_EQ(*only_version, SidecarEnvelope{});

    // The integer 1 is accepted as the confidence 1.0, and the keys of parsedJson come back
    // sorted, whatever their order in the text.
    const auto full = parse_sidecar_envelope(Json::parse(
        R"({"version":1,"schemaVersion":"v1","classification":"receipt","confidence":1,"reasoning":"r","parsedJson":{"b":1,"a":2},"metadata":null})"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->confidence, 1.0);
    EXPECT_EQ(full->classification, "receipt");
    EXPECT_EQ(full->parsed_json->dump(), R"({"a":2,"b":1})");
    EXPECT_EQ(full->metadata, std::nullopt);
}

TEST(EnvelopeSummary, NeverFails) {
    // The expected values are classification, schema version and version. Members fall back one by
    // one: a version given as the string "2" becomes 1, while the number 4 is passed on, although
    // parse_sidecar_envelope would refuse it. Text that cannot be parsed, for instance because of
    // an invalid UTF-8 byte, gives the defaults for all three.
    const std::vector<std::pair<std::string, SidecarSummary>> cases = {
        {"not json", {std::nullopt, std::nullopt, 1}},
        {R"({"version":"2","classification":7})", {std::nullopt, std::nullopt, 1}},
        {R"({"version":4,"schemaVersion":"v1"})", {std::nullopt, "v1", 4}},
        {R"({"version":1,"classification":"invoice"})", {"invoice", std::nullopt, 1}},
        {R"({"version":1} trailing)", {std::nullopt, std::nullopt, 1}},
        {"[1,2]", {std::nullopt, std::nullopt, 1}},
        {"{\"classification\":\"\xff\"}", {std::nullopt, std::nullopt, 1}},
    };
    for (const auto& [bytes, summary] : cases) EXPECT_EQ(parse_sidecar_summary(bytes), summary) << bytes;
}

}  // namespace
}  // namespace ondrel::sidecar
