#include "platform/shell/headless/headless_shell.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ondrel {
namespace {

using Ordered = nlohmann::ordered_json;

std::string line_of(const Ordered& j) { return j.dump(-1, ' ', false, Ordered::error_handler_t::replace) + "\n"; }

TEST(HeadlessShellLines, AnEventIsTheLibrarysLineOfItsNameAndPayload) {
    struct Case {
        std::string event;
        Ordered payload;
    };
    const Case cases[] = {
        {"fs-plan-step-progress",
         Ordered::parse(R"({"planId":"p","stepId":"s","stepIndex":0,"totalSteps":2,"status":"pending","error":null})")},
        {"named \"oddly\"\t\xc3\xa9", Ordered{{"k", 1}}},
        {"bad-bytes", Ordered{{"path", "/tmp/\xff\xfe/a\xc3.pdf"}, {"list", {"\xed\xa0\x80", 2.5}}}},
        {"big", Ordered{{"text", std::string(3'000, 'x') + "\"\\\n"}}},
        {"scalar", "just text"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        HeadlessShell shell(out);
        shell.emit(c.event, c.payload);
        shell.emit(c.event, c.payload);
        const std::string line = line_of(Ordered{{"event", c.event}, {"payload", c.payload}});
        EXPECT_EQ(out.str(), line + line) << c.event;
    }
}

TEST(HeadlessShellLines, AWrittenLineIsTheLibrarysText) {
    std::ostringstream out;
    HeadlessShell shell(out);
    const Ordered line = {{"id", 3}, {"ok", true}, {"value", {"a\xff", nullptr, Ordered::object()}}};
    shell.write_line(line);
    EXPECT_EQ(out.str(), line_of(line));
}

}  // namespace
}  // namespace ondrel
