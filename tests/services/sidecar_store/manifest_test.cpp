/*
 * Checks the JSON text of a manifest entry in both directions. Writing is pinned byte for byte,
 * then the text is parsed back and compared with the entry it came from. Reading is checked with
 * small edits of one compact record, first edits that must still parse, then edits that must fail
 * with an exact message and position.
 */
#include <gtest/gtest.h>

#include "services/sidecar_store/manifest.hpp"

namespace ondrel::sidecar {
namespace {

ManifestEntry sample() {
    ManifestEntry e;
    e.content_hash = "abc";
    e.classification = "invoice";
    e.schema_version = "v1";
    e.envelope_version = 1;
    e.has_json = true;
    e.has_md = true;
    e.created_at = "2025-03-04T05:06:07+00:00";
    e.updated_at = "2025-03-04T05:06:07.123456700+00:00";
    return e;
}

TEST(ManifestWriting, IndentedWithoutTrailingLineBreak) {
    EXPECT_EQ(serialize_manifest_entry(sample()),
              "{\n"
              "  \"content_hash\": \"abc\",\n"
              "  \"classification\": \"invoice\",\n"
              "  \"schema_version\": \"v1\",\n"
              "  \"envelope_version\": 1,\n"
              "  \"has_json\": true,\n"
              "  \"has_md\": true,\n"
              "  \"created_at\": \"2025-03-04T05:06:07+00:00\",\n"
              "  \"updated_at\": \"2025-03-04T05:06:07.123456700+00:00\"\n"
              "}");
    // Empty optional fields are left out of the text rather than written as null, and parsing that
    // text gives back an equal entry.
    ManifestEntry bare = sample();
    bare.classification.reset();
    bare.schema_version.reset();
    bare.envelope_version = -3;
    const std::string text = serialize_manifest_entry(bare);
    EXPECT_EQ(text.find("classification"), std::string::npos);
    EXPECT_EQ(text.find("schema_version"), std::string::npos);
    EXPECT_NE(text.find("\"envelope_version\": -3,"), std::string::npos);
    EXPECT_EQ(parse_manifest_entry(text), bare);
    EXPECT_EQ(parse_manifest_entry(serialize_manifest_entry(sample())), sample());
}

const std::string kFull =
    R"({"content_hash":"k","envelope_version":1,"has_json":true,"has_md":false,"created_at":"c","updated_at":"u"})";

// Replaces the first match only, so "{" means the opening brace of the record. The searched text
// must occur, because replace throws when find returned npos.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return text.replace(at, from.size(), to);
}

TEST(ManifestReading, AcceptsWhatTheRecordAllows) {
    // Unknown members are skipped whatever they nest, null counts as absent for an optional field,
    // and the version may go down to the lowest signed 64-bit value. A plain array is read by
    // position in the order of the fields.
    const std::vector<std::string> ok = {
        kFull,
        with(kFull, "{", R"({"note":{"any":[1,2,{"x":null}]},)"),
        with(kFull, "{", R"({"classification":null,)"),
        with(kFull, "\"envelope_version\":1", "\"envelope_version\":-1"),
        with(kFull, "\"envelope_version\":1", "\"envelope_version\":-9223372036854775808"),
        with(kFull, "\"k\"", "\"k\\u00e9\\ud83d\\ude00\""),
        " \n" + kFull + "\r\n \t",
        R"(["k",null,"v1",1,true,true,"c","u"])",
    };
    for (const auto& text : ok) EXPECT_TRUE(parse_manifest_entry(text).has_value()) << text;
    EXPECT_EQ(parse_manifest_entry(with(kFull, "\"k\"", "\"k\\u00e9\""))->content_hash, "k\xc3\xa9");
    EXPECT_EQ(parse_manifest_entry(with(kFull, "{", R"({"classification":null,)"))->classification, std::nullopt);
    EXPECT_EQ(parse_manifest_entry(R"(["k",null,"v1",1,true,true,"c","u"])")->schema_version, "v1");
}

TEST(ManifestReading, ErrorsNameTheFieldAndThePosition) {
    // Columns count from 1 and point at the last character read. In kFull the version digit sits
    // at column 40, so 1.0 fails at column 42 and the 19-digit number at column 58. A missing
    // field is reported at the closing brace, and when two are missing the first in field order is
    // named.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"content_hash":"k","envelope_version":1,"has_json":true,"created_at":"c","updated_at":"u"})",
         "missing field `has_md` at line 1 column 91"},
        {"{\n  \"envelope_version\": 1,\n  \"has_json\": true,\n  \"has_md\": true,\n  \"created_at\": \"c\"\n}",
         "missing field `content_hash` at line 6 column 1"},
        {with(kFull, "has_json", "Has_Json"), "missing field `has_json` at line 1 column 106"},
        {with(kFull, "\"has_md\"", "\"has_json\":false,\"has_md\""), "duplicate field `has_json` at line 1 column 67"},
        {kFull + "\n{}", "trailing characters at line 2 column 1"},
        {with(kFull, ":1,", ":9223372036854775808,"),
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 58"},
        {with(kFull, ":1,", ":1.0,"), "invalid type: floating point `1.0`, expected i64 at line 1 column 42"},
        {with(kFull, "\"has_json\":true", "\"has_json\":\"true\""),
         "invalid type: string \"true\", expected a boolean at line 1 column 58"},
        {with(kFull, "\"c\"", "null"), "invalid type: null, expected a string at line 1 column 89"},
        {"5", "invalid type: integer `5`, expected struct ManifestEntry at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"(["k"])", "invalid length 1, expected struct ManifestEntry with 8 elements at line 1 column 5"},
    };
    for (const auto& [text, message] : cases) {
        const auto r = parse_manifest_entry(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
    EXPECT_TRUE(parse_manifest_entry(with(kFull, "}", ",}")).error().find("trailing comma") == 0);
    // Thirty characters end inside the name "envelope_version", which spans columns 21 to 38, so
    // the input stops in the middle of a string.
    EXPECT_TRUE(parse_manifest_entry(kFull.substr(0, 30)).error().find("EOF while parsing") == 0);
}

}  // namespace
}  // namespace ondrel::sidecar
