#include "base/json/strict_reader.hpp"

#include <gtest/gtest.h>

namespace ondrel::json {
namespace {

enum class Kind { Folder, Files };

struct Sample {
    std::string name;
    std::optional<std::uint32_t> count;
    std::vector<std::string> tags;
    Kind kind;

    static Sample read_json(const Json& j) {
        return Sample{field<std::string>(j, "name"), field<std::optional<std::uint32_t>>(j, "count"),
                      field_or<std::vector<std::string>>(j, "tags", {}),
                      read_variant<Kind>(j.at("kind"), {{"folder", Kind::Folder}, {"files", Kind::Files}})};
    }
};

std::string error_of(const std::string& text) {
    try {
        (void)read<Sample>(Json::parse(text));
    } catch (const ReadError& e) {
        return e.what();
    }
    return "";
}

TEST(StrictReader, ReadsAWellFormedRecord) {
    const auto s = read<Sample>(Json::parse(R"({"name":"a","count":3,"kind":"files","extra":1})"));
    EXPECT_EQ(s.name, "a");
    EXPECT_EQ(s.count, 3u);
    EXPECT_TRUE(s.tags.empty());
    EXPECT_EQ(s.kind, Kind::Files);
}

TEST(StrictReader, RefusesWhatWouldConvertSilently) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"count":1,"kind":"files"})", "missing field `name`"},
        {R"({"name":5,"kind":"files"})", "invalid type: integer `5`, expected a string"},
        {R"({"name":"a","count":1.5,"kind":"files"})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"name":"a","count":1.0,"kind":"files"})", "invalid type: floating point `1.0`, expected u32"},
        {R"({"name":"a","count":-1,"kind":"files"})", "invalid value: integer `-1`, expected u32"},
        {R"({"name":"a","count":4294967296,"kind":"files"})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"name":"a","tags":"x","kind":"files"})", "invalid type: string \"x\", expected a sequence"},
        {R"({"name":"a","kind":"disk"})", "unknown variant `disk`, expected `folder` or `files`"},
        {R"({"name":null,"kind":"files"})", "invalid type: null, expected a string"},
        {R"([1])", "invalid type: sequence, expected a map"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

TEST(StrictReader, NullOrAbsentOptionalIsEmpty) {
    EXPECT_FALSE(read<Sample>(Json::parse(R"({"name":"a","count":null,"kind":"folder"})")).count);
    EXPECT_FALSE(read<Sample>(Json::parse(R"({"name":"a","kind":"folder"})")).count);
}

TEST(StrictReader, VariantListsNameEveryChoice) {
    EXPECT_EQ(unknown_variant_text("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
    EXPECT_EQ(unknown_variant_text("x", {"a"}), "unknown variant `x`, expected `a`");
}

}  // namespace
}  // namespace ondrel::json
