/*
 * Checks which request lines plain_request takes apart by itself and which it turns down by
 * returning nothing. For accepted lines the id comes out as JSON, the window as an optional and
 * the arguments as unparsed text. The refused lines each differ from an acceptable one in some
 * way, and both sides of the nesting bound are tried.
 */
#include "app/headless_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel {
namespace {

TEST(HeadlessRequest, APlainLineIsTakenApartAsTheFullReaderWould) {
    const auto r = plain_request(
        R"( {"id":7,"cmd":"execute_fs_plan","window":"main","origin":"ondrel://localhost","args": {"plan":{"steps":[]}} } )");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 7);
    EXPECT_EQ(r->cmd, "execute_fs_plan");
    EXPECT_EQ(r->window, "main");
    EXPECT_EQ(r->origin, "ondrel://localhost");
    // The blank between the colon and the brace is not part of the text, nor are the blanks around
    // the whole line.
    EXPECT_EQ(r->args_text, R"({"plan":{"steps":[]}})");

    // The id is compared as dumped JSON, so a string id keeps its quotes and a missing one reads
    // null. A null window here means the optional must be empty, and missing arguments give an
    // empty text.
    const struct {
        const char* line;
        const char* id;
        const char* window;
        const char* args;
    } taken[] = {
        {R"({"cmd":"c"})", "null", nullptr, ""},
        {R"({"id":"x-1","cmd":"c","args":5})", R"("x-1")", nullptr, "5"},
        {R"({"id":[1,{"a":null}],"cmd":"c"})", R"([1,{"a":null}])", nullptr, ""},
        // A window not given as a string is the default; given twice, the last counts.
        {R"({"cmd":"c","window":5})", "null", nullptr, ""},
        {R"({"cmd":"c","window":"w","window":null})", "null", nullptr, ""},
        {R"({"cmd":"c","window":1,"window":"w","args":{"a":1},"args":{"b":2}})", "null", "w", R"({"b":2})"},
        {R"({"cmd":"other","cmd":"c","unknown":[{}]})", "null", nullptr, ""},
    };
    for (const auto& t : taken) {
        const auto got = plain_request(t.line);
        ASSERT_TRUE(got) << t.line;
        EXPECT_EQ(got->cmd, "c") << t.line;
        EXPECT_EQ(got->id.dump(), t.id) << t.line;
        EXPECT_EQ(got->window.has_value(), t.window != nullptr) << t.line;
        if (t.window) {
            EXPECT_EQ(*got->window, t.window) << t.line;
        }
        EXPECT_EQ(got->args_text, t.args) << t.line;
    }
}

// Whatever the full reader refuses or reads its own way is left to it.
TEST(HeadlessRequest, AnyOtherLineIsLeftToTheFullReader) {
    const std::string deep = R"({"id":1,"cmd":"c","args":)" + std::string(256, '[') + std::string(256, ']') + "}";
    // The list type is spelled out because literals and a std::string are mixed, from which it
    // could not be deduced. An escape is enough to turn a line down, whether in cmd or deep in
    // args, and so is a second cmd that is not a string.
    for (const std::string& line : std::initializer_list<std::string>{
             R"({"id":1})",
             R"({"id":1,"cmd":5})",
             R"({"id":1,"cmd":"c","cmd":5})",
             R"({"dialog":"cancel"})",
             R"({"id":1,"cmd":"c","dialog":{"paths":[]}})",
             R"({"id":1,"cmd":"\u0063"})",
             R"({"id":1.5,"cmd":"c"})",
             R"({"id":1,"cmd":"c","args":{"a":"\n"}})",
             R"({"id":1,"cmd":"c"} {})",
             R"({"id":1,"cmd":"c",})",
             R"([{"cmd":"c"}])",
             deep,
             "",
         }) {
        EXPECT_FALSE(plain_request(line)) << line;
    }
    // Just within the bound: the line's object and 255 arrays inside it.
    EXPECT_TRUE(plain_request(R"({"cmd":"c","args":)" + std::string(255, '[') + std::string(255, ']') + "}"));
}

}  // namespace
}  // namespace ondrel
